#include "errors/safearray_ops.h"

#include <algorithm>

#include "errors/messages.h"
#include "errors/win32_error.h"

namespace qf {

namespace {

void check(HRESULT hr) {
    if (FAILED(hr)) throw win32_hresult_error(msg::badArray, hr);
}

// Whether the array's data holds at least count elements over all its
// dimensions.
bool holdsElements(SAFEARRAY* array, ULONG count) {
    const UINT dimensions = SafeArrayGetDim(array);
    ULONGLONG cells = 1;
    for (UINT k = 1; k <= dimensions; ++k) {
        // Saturated at count, which is all the answer needs.
        cells = std::min<ULONGLONG>(cells * arrayElementCount(array, k), count);
    }
    return cells >= count;
}

}  // namespace

unique_safearray arrayCreate(VARTYPE vt, UINT dimensions, SAFEARRAYBOUND* bounds) {
    unique_safearray array(SafeArrayCreate(vt, dimensions, bounds));
    if (!array) throw win32_hresult_error(msg::noMemory, E_OUTOFMEMORY);
    return array;
}

void* arrayAccessData(SAFEARRAY* array) {
    void* data = nullptr;
    check(SafeArrayAccessData(array, &data));
    return data;
}

void arrayUnaccessData(SAFEARRAY* array) {
    check(SafeArrayUnaccessData(array));
}

LONG arrayLowerBound(SAFEARRAY* array, UINT dimension) {
    LONG bound = 0;
    check(SafeArrayGetLBound(array, dimension, &bound));
    return bound;
}

LONG arrayUpperBound(SAFEARRAY* array, UINT dimension) {
    LONG bound = 0;
    check(SafeArrayGetUBound(array, dimension, &bound));
    return bound;
}

ULONG arrayElementCount(SAFEARRAY* array, UINT dimension) {
    // For a dimension the array has, the bounds' difference is the count its
    // bound records (the platform's own arithmetic): read from the descriptor.
    // Anything else is asked of the platform, for its refusal.
    if (array && dimension > 0 && dimension <= array->cDims)
        return array->rgsabound[array->cDims - dimension].cElements;
    const LONG lower = arrayLowerBound(array, dimension);
    const LONG upper = arrayUpperBound(array, dimension);
    return static_cast<ULONG>(upper) - static_cast<ULONG>(lower) + 1u;
}

UINT arrayDimensions(SAFEARRAY* array) {
    UINT count = SafeArrayGetDim(array);
    if (count == 0) check(E_INVALIDARG);
    return count;
}

void arrayGetElement(SAFEARRAY* array, LONG* indices, void* out) {
    check(SafeArrayGetElement(array, indices, out));
}

void arrayPutElement(SAFEARRAY* array, LONG* indices, void* value) {
    check(SafeArrayPutElement(array, indices, value));
}

void arrayDestroy(SAFEARRAY* array) {
    check(SafeArrayDestroy(array));
}

void arrayRedim(SAFEARRAY* array, SAFEARRAYBOUND* bound) {
    const HRESULT hr = SafeArrayRedim(array, bound);
    if (hr == E_OUTOFMEMORY) throw win32_hresult_error(msg::noMemory, hr);
    check(hr);
}

ArrayElementsAccess::ArrayElementsAccess(SAFEARRAY* array, ULONG count, std::size_t elementSize) {
    if (count == 0) return;
    if (SafeArrayGetElemsize(array) != elementSize || !holdsElements(array, count))
        check(E_INVALIDARG);
    access_.emplace(array);
    data_ = static_cast<const std::byte*>(access_->get());
    if (!data_) check(E_INVALIDARG);
}

}  // namespace qf
