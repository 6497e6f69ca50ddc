// SAFEARRAY calls that raise win32_hresult_error on failure: message 2004 when
// an array cannot be allocated, message 2003 for every other refusal.
#pragma once

#include <cstddef>
#include <optional>

#include "quillform/holders.h"
#include "quillform/oleauto.h"

namespace qf {

unique_safearray arrayCreate(VARTYPE vt, UINT dimensions, SAFEARRAYBOUND* bounds);
void* arrayAccessData(SAFEARRAY* array);
void arrayUnaccessData(SAFEARRAY* array);
LONG arrayLowerBound(SAFEARRAY* array, UINT dimension);
LONG arrayUpperBound(SAFEARRAY* array, UINT dimension);
// An array without dimensions is refused with E_INVALIDARG.
UINT arrayDimensions(SAFEARRAY* array);
void arrayGetElement(SAFEARRAY* array, LONG* indices, void* out);
void arrayPutElement(SAFEARRAY* array, LONG* indices, void* value);
void arrayDestroy(SAFEARRAY* array);
// SafeArrayRedim: a new count of elements for the last dimension. Message 2004
// when the array cannot grow for want of memory, 2003 for any other refusal.
void arrayRedim(SAFEARRAY* array, SAFEARRAYBOUND* bound);

// The array a VARIANT with VT_ARRAY holds, following VT_BYREF. A reference to no
// array pointer counts as no array, which the array calls then refuse.
inline SAFEARRAY* heldArray(const VARIANT& v) noexcept {
    if (!(v.vt & VT_BYREF)) return v.parray;
    return v.pparray ? *v.pparray : nullptr;
}

// The number of elements of a dimension: its upper bound minus its lower bound
// plus one, in the bounds' own 32-bit arithmetic. The upper bound wraps for a
// dimension that passes INT_MAX, or an empty one from INT_MIN; the count is
// still the number of elements the dimension holds.
ULONG arrayElementCount(SAFEARRAY* array, UINT dimension);

// Access to an array's data for the life of a scope.
class ArrayDataAccess {
  public:
    explicit ArrayDataAccess(SAFEARRAY* array) : array_(array), data_(arrayAccessData(array)) {}
    ArrayDataAccess(const ArrayDataAccess&) = delete;
    ArrayDataAccess& operator=(const ArrayDataAccess&) = delete;
    ~ArrayDataAccess() { SafeArrayUnaccessData(array_); }
    void* get() const noexcept { return data_; }

  private:
    SAFEARRAY* array_;
    void* data_;
};

// Access to an array's data read as its first count elements, each of
// elementSize bytes. Refused with message 2003 and E_INVALIDARG before anything
// is read unless the array's elements have that size and its data holds that
// many over all its dimensions: a descriptor is never read past its data, nor
// from no data. For a count of 0 nothing is checked and no access is taken.
class ArrayElementsAccess {
  public:
    ArrayElementsAccess(SAFEARRAY* array, ULONG count, std::size_t elementSize);
    const std::byte* get() const noexcept { return data_; }

  private:
    std::optional<ArrayDataAccess> access_;
    const std::byte* data_ = nullptr;
};

}  // namespace qf
