// The ITypeLib and ITypeInfo objects over a loaded binary type description
// (platform/typelib_format.h).
#pragma once

#include <string>

#include "quillform/oaidl.h"
#include "typelib_format.h"

namespace qf::platform {

// Where a library was loaded from, so that its imports can be looked for
// beside it: the full path of a file, or of a module and its resource number.
struct TypeLibOrigin {
    std::string path;  // UTF-8
    bool module = false;
    unsigned resource = 0;
};

// A new library object (one reference) over lib; E_OUTOFMEMORY on failure.
HRESULT CreateTypeLibObject(typelib::Library lib, TypeLibOrigin origin, ITypeLib** out) noexcept;

// UTF-8 text of the description as a new BSTR; throws std::bad_alloc.
BSTR NewBstr(const std::string& text);

}  // namespace qf::platform
