// VARIANT operations that raise on failure: the COM support error for copies,
// clears and plain type changes; win32_hresult_error (message 2008) for the
// coercions the members request by NumberType.
#pragma once

#include "quillform/oleauto.h"

namespace qf {

// The locale of every coercion: US English.
inline constexpr LCID coercionLocale = 1033;

// VariantInit on dest, then VariantCopy from src.
void variantCopyNew(VARIANT* dest, const VARIANT* src);
// VariantCopy into an existing dest, which is cleared first.
void variantAssign(VARIANT* dest, const VARIANT* src);
void variantClearChecked(VARIANT* v);
// VariantChangeTypeEx with locale 1033 and no flags; dest may be src.
void coerceVariant(VARIANT* dest, const VARIANT* src, VARTYPE vt);
// VariantChangeType with no flags; src defaults to v itself, and nothing
// happens when v already has type vt.
void changeType(VARIANT* v, VARTYPE vt, const VARIANT* src = nullptr);

// The value of v as one type: taken directly when v has exactly that type,
// otherwise through a temporary change of type.
SHORT valueAsI2(const VARIANT& v);
LONG valueAsI4(const VARIANT& v);
FLOAT valueAsR4(const VARIANT& v);
DOUBLE valueAsR8(const VARIANT& v);
BYTE valueAsUI1(const VARIANT& v);

}  // namespace qf
