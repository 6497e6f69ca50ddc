// What each base VARTYPE (the low 12 bits) may be used for, in one table that
// the VARIANT and SAFEARRAY functions share.
#pragma once

#include <array>
#include <cstddef>

#include "quillform/wtypes.h"

namespace qf::platform {

struct VartypeTraits {
    // Bytes of one value: a SAFEARRAY element, or what a by-reference VARIANT
    // points at. 0 for types that have no fixed-size value.
    ULONG size = 0;
    // The type may be a SAFEARRAY element (SafeArrayCreate accepts it).
    bool arrayElement = false;
    // The type may stand in a VARIANT by value.
    bool byValue = false;
    // The type may be combined with VT_ARRAY or VT_BYREF in a VARIANT.
    bool compound = false;
    // VariantClear accepts the type although no copy function does: VT_CLSID,
    // which the platform clears like a plain value.
    bool clearOnly = false;
};

namespace detail {

constexpr std::size_t kTraitCount = VT_CLSID + 1;

constexpr std::array<VartypeTraits, kTraitCount> makeTraits() {
    std::array<VartypeTraits, kTraitCount> t{};
    // size, arrayElement, byValue, compound
    auto value = [&](VARTYPE vt, ULONG size) { t[vt] = {size, true, true, true, false}; };
    t[VT_EMPTY] = {0, false, true, false, false};
    t[VT_NULL] = {0, false, true, false, false};
    value(VT_I2, 2);
    value(VT_I4, 4);
    value(VT_R4, 4);
    value(VT_R8, 8);
    value(VT_CY, 8);
    value(VT_DATE, 8);
    value(VT_BSTR, sizeof(BSTR));
    value(VT_DISPATCH, sizeof(void*));
    value(VT_ERROR, 4);
    value(VT_BOOL, 2);
    value(VT_VARIANT, 24);
    value(VT_UNKNOWN, sizeof(void*));
    value(VT_DECIMAL, 16);
    value(VT_I1, 1);
    value(VT_UI1, 1);
    value(VT_UI2, 2);
    value(VT_UI4, 4);
    value(VT_I8, 8);
    value(VT_UI8, 8);
    value(VT_INT, 4);
    value(VT_UINT, 4);
    // Records are VARIANT values, but arrays of them need a record description
    // that SafeArrayCreate cannot take. The size is what the platform puts in
    // cbElements of a record descriptor before the record is known.
    t[VT_RECORD] = {32, false, true, true, false};
    // Pointer-sized integers are array elements only.
    t[VT_INT_PTR] = {sizeof(void*), true, false, false, false};
    t[VT_UINT_PTR] = {sizeof(void*), true, false, false, false};
    t[VT_CLSID] = {0, false, false, false, true};
    return t;
}

inline constexpr std::array<VartypeTraits, kTraitCount> kTraits = makeTraits();

}  // namespace detail

constexpr VartypeTraits traitsOf(VARTYPE base) {
    return base < detail::kTraits.size() ? detail::kTraits[base] : VartypeTraits{};
}

// Whether a VARIANT may be of type vt (the VARTYPEs VariantCopy and
// VariantChangeType accept): a type a VARIANT may hold by value, or by reference
// or as an array where the type allows it. Vectors, the reserved bit and other
// codes are bad types.
constexpr bool validVariantType(VARTYPE vt) {
    if (vt & (VT_VECTOR | VT_RESERVED)) return false;
    const VartypeTraits t = traitsOf(vt & VT_TYPEMASK);
    return t.byValue && (!(vt & (VT_BYREF | VT_ARRAY)) || t.compound);
}

}  // namespace qf::platform
