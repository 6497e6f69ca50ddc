#include "errors/safearray_ops.h"

#include <algorithm>

#include "errors/messages.h"
#include "errors/win32_error.h"

namespace {

void Check(HRESULT hr) {
    if (FAILED(hr)) throw win32_hresult_error(msg::BadArray, hr);
}

// Whether the array's data holds at least count elements over all its
// dimensions.
bool HoldsElements(SAFEARRAY* array, ULONG count) {
    const UINT dimensions = SafeArrayGetDim(array);
    ULONGLONG cells = 1;
    for (UINT k = 1; k <= dimensions; ++k) {
        // Saturated at count, which is all the answer needs.
        cells = std::min<ULONGLONG>(cells * ArrayElementCount(array, k), count);
    }
    return cells >= count;
}

}  // namespace

qf::unique_safearray ArrayCreate(VARTYPE vt, UINT dimensions, SAFEARRAYBOUND* bounds) {
    qf::unique_safearray array(SafeArrayCreate(vt, dimensions, bounds));
    if (!array) throw win32_hresult_error(msg::NoMemory, E_OUTOFMEMORY);
    return array;
}

void* ArrayAccessData(SAFEARRAY* array) {
    void* data = nullptr;
    Check(SafeArrayAccessData(array, &data));
    return data;
}

void ArrayUnaccessData(SAFEARRAY* array) {
    Check(SafeArrayUnaccessData(array));
}

LONG ArrayLowerBound(SAFEARRAY* array, UINT dimension) {
    LONG bound = 0;
    Check(SafeArrayGetLBound(array, dimension, &bound));
    return bound;
}

LONG ArrayUpperBound(SAFEARRAY* array, UINT dimension) {
    LONG bound = 0;
    Check(SafeArrayGetUBound(array, dimension, &bound));
    return bound;
}

ULONG ArrayElementCount(SAFEARRAY* array, UINT dimension) {
    const LONG lower = ArrayLowerBound(array, dimension);
    const LONG upper = ArrayUpperBound(array, dimension);
    return static_cast<ULONG>(upper) - static_cast<ULONG>(lower) + 1u;
}

UINT ArrayDimensions(SAFEARRAY* array) {
    UINT count = SafeArrayGetDim(array);
    if (count == 0) Check(E_INVALIDARG);
    return count;
}

void ArrayGetElement(SAFEARRAY* array, LONG* indices, void* out) {
    Check(SafeArrayGetElement(array, indices, out));
}

void ArrayPutElement(SAFEARRAY* array, LONG* indices, void* value) {
    Check(SafeArrayPutElement(array, indices, value));
}

void ArrayDestroy(SAFEARRAY* array) {
    Check(SafeArrayDestroy(array));
}

void ArrayRedim(SAFEARRAY* array, SAFEARRAYBOUND* bound) {
    const HRESULT hr = SafeArrayRedim(array, bound);
    if (hr == E_OUTOFMEMORY) throw win32_hresult_error(msg::NoMemory, hr);
    Check(hr);
}

ArrayElementsAccess::ArrayElementsAccess(SAFEARRAY* array, ULONG count, std::size_t elementSize) {
    if (count == 0) return;
    if (SafeArrayGetElemsize(array) != elementSize || !HoldsElements(array, count))
        Check(E_INVALIDARG);
    access.emplace(array);
    data = static_cast<const std::byte*>(access->get());
    if (!data) Check(E_INVALIDARG);
}
