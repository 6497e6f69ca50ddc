// The component's own type library and the class information it provides.
#pragma once

#include "quillform/oaidl.h"

namespace qf {

// QUILLFORMLib, version 1.0.
inline constexpr GUID LIBID_QUILLFORMLib = {
    0x6F1B5C2E, 0x9A47, 0x4D3B, {0x8E, 0x21, 0x5C, 0x07, 0xA9, 0x3D, 0x61, 0xF4}};
inline constexpr WORD typeLibMajor = 1;
inline constexpr WORD typeLibMinor = 0;
inline constexpr LCID typeLibLocale = 1033;

// The type information of FmtdIOCls, loaded on first success and then shared
// by all objects. On a failure, the load's HRESULT with *info left null.
HRESULT loadClassTypeInfo(ITypeInfo** info) noexcept;

}  // namespace qf
