// The conversion of one plain value (neither by reference nor an array) into another
// VARTYPE, as VariantChangeType(Ex) performs it after its checks.
#pragma once

#include "quillform/oleauto.h"

namespace qf::coercion {

// The text functions' flags for a VariantChangeType flag set.
ULONG textFlags(USHORT variantFlags) noexcept;

// Converts src into a new value of type vt in *out (which is overwritten, not
// cleared). On failure *out is left as it was.
HRESULT changeScalar(const VARIANT& src, LCID lcid, USHORT flags, VARTYPE vt,
                     VARIANT* out) noexcept;

}  // namespace qf::coercion
