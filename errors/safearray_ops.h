// SAFEARRAY calls that raise win32_hresult_error on failure: message 2004 when
// an array cannot be allocated, message 2003 for every other refusal.
#pragma once

#include <cstddef>
#include <optional>

#include "quillform/holders.h"
#include "quillform/oleauto.h"

qf::unique_safearray ArrayCreate(VARTYPE vt, UINT dimensions, SAFEARRAYBOUND* bounds);
void* ArrayAccessData(SAFEARRAY* array);
void ArrayUnaccessData(SAFEARRAY* array);
LONG ArrayLowerBound(SAFEARRAY* array, UINT dimension);
LONG ArrayUpperBound(SAFEARRAY* array, UINT dimension);
// An array without dimensions is refused with E_INVALIDARG.
UINT ArrayDimensions(SAFEARRAY* array);
void ArrayGetElement(SAFEARRAY* array, LONG* indices, void* out);
void ArrayPutElement(SAFEARRAY* array, LONG* indices, void* value);
void ArrayDestroy(SAFEARRAY* array);
// SafeArrayRedim: a new count of elements for the last dimension. Message 2004
// when the array cannot grow for want of memory, 2003 for any other refusal.
void ArrayRedim(SAFEARRAY* array, SAFEARRAYBOUND* bound);

// The array a VARIANT with VT_ARRAY holds, following VT_BYREF. A reference to no
// array pointer counts as no array, which the array calls then refuse.
inline SAFEARRAY* HeldArray(const VARIANT& v) noexcept {
    if (!(v.vt & VT_BYREF)) return v.parray;
    return v.pparray ? *v.pparray : nullptr;
}

// The number of elements of a dimension: its upper bound minus its lower bound
// plus one, in the bounds' own 32-bit arithmetic. The upper bound wraps for a
// dimension that passes INT_MAX, or an empty one from INT_MIN; the count is
// still the number of elements the dimension holds.
ULONG ArrayElementCount(SAFEARRAY* array, UINT dimension);

// Access to an array's data for the life of a scope.
class ArrayDataAccess {
  public:
    explicit ArrayDataAccess(SAFEARRAY* array) : array(array), data(ArrayAccessData(array)) {}
    ArrayDataAccess(const ArrayDataAccess&) = delete;
    ArrayDataAccess& operator=(const ArrayDataAccess&) = delete;
    ~ArrayDataAccess() { SafeArrayUnaccessData(array); }
    void* get() const noexcept { return data; }

  private:
    SAFEARRAY* array;
    void* data;
};

// Access to an array's data read as its first count elements, each of
// elementSize bytes. Refused with message 2003 and E_INVALIDARG before anything
// is read unless the array's elements have that size and its data holds that
// many over all its dimensions: a descriptor is never read past its data, nor
// from no data. For a count of 0 nothing is checked and no access is taken.
class ArrayElementsAccess {
  public:
    ArrayElementsAccess(SAFEARRAY* array, ULONG count, std::size_t elementSize);
    const std::byte* get() const noexcept { return data; }

  private:
    std::optional<ArrayDataAccess> access;
    const std::byte* data = nullptr;
};
