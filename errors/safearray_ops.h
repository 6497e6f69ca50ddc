// SAFEARRAY calls that raise win32_hresult_error on failure: message 2004 when
// an array cannot be allocated, message 2003 for every other refusal.
#pragma once

#include "quillform/oleauto.h"

SAFEARRAY* ArrayCreate(VARTYPE vt, UINT dimensions, SAFEARRAYBOUND* bounds);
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
