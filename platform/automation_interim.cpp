// Weak, minimal BSTR, VARIANT and SAFEARRAY basics, so that the coercion can be
// built and tested on its own. Every definition here is weak: the library's full
// definitions replace all of them as soon as they are linked in, and this file
// is then deleted. Only what the coercion and its tests call is provided.
#include <cstdlib>
#include <cstring>
#include <new>

#include "quillform/oleauto.h"
#include "quillform/unknwn.h"

// The unmangled C names let a strong definition of the same name replace each of these at link
// time without a duplicate symbol error.
#define QF_INTERIM extern "C" __attribute__((weak, visibility("default")))

namespace {

// A BSTR is preceded by its 32-bit byte count; two NUL bytes follow the text.
BSTR allocBytes(const void* src, UINT bytes) {
    // Six bytes of text take 4 + 6 + 2 = 12 bytes, and the caller gets the address at offset 4.
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(UINT) + bytes + 2));
    if (!block) return nullptr;
    // The stored count leaves out the terminator, so text with NUL characters inside keeps its
    // full length.
    std::memcpy(block, &bytes, sizeof(UINT));
    // Without a source the text is zeroed, giving a buffer of the requested length to fill in
    // later.
    if (src)
        std::memcpy(block + sizeof(UINT), src, bytes);
    else
        std::memset(block + sizeof(UINT), 0, bytes);
    // The terminator is written as two single bytes because the byte count may be odd.
    block[sizeof(UINT) + bytes] = 0;
    block[sizeof(UINT) + bytes + 1] = 0;
    return reinterpret_cast<BSTR>(block + sizeof(UINT));
}

// Descriptor prefix: the element VARTYPE sits in the 4 bytes before the descriptor.
struct ArrayBlock {
    // Twelve bytes of padding put vt at offset 12, directly before the descriptor that starts at
    // offset 16.
    alignas(16) unsigned char pad[12];
    ULONG vt;
};
// The descriptor is reached by adding this size and the block start by subtracting it, so both
// directions depend on it.
static_assert(sizeof(ArrayBlock) == 16);

// A result of 0 marks a type that cannot be an element; SafeArrayCreate then returns null.
UINT elementSize(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
            return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
            return 8;
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_UNKNOWN:
            return sizeof(void*);
        case VT_DECIMAL:
            return 16;
        case VT_VARIANT:
            return sizeof(VARIANT);
        default:
            return 0;
    }
}

// The product over the dimensions, so 2 by 3 gives 6 and one empty dimension makes the whole array
// empty.
ULONG elementCount(const SAFEARRAY* a) {
    ULONG n = 1;
    for (USHORT d = 0; d < a->cDims; ++d) n *= a->rgsabound[d].cElements;
    return n;
}

}  // namespace

QF_INTERIM BSTR SysAllocStringLen(const OLECHAR* s, UINT n) {
    return allocBytes(s, n * static_cast<UINT>(sizeof(OLECHAR)));
}
QF_INTERIM BSTR SysAllocString(const OLECHAR* s) {
    if (!s) return nullptr;
    // Counting stops at the first NUL; text that contains one has to go through SysAllocStringLen.
    UINT n = 0;
    while (s[n]) ++n;
    return SysAllocStringLen(s, n);
}
// The bytes are taken as they are, without conversion, which also makes this the way to duplicate
// a BSTR exactly.
QF_INTERIM BSTR SysAllocStringByteLen(LPCSTR s, UINT bytes) {
    return allocBytes(s, bytes);
}
QF_INTERIM void SysFreeString(BSTR s) {
    // The allocation starts at the byte count, so the pointer must step back over it before it is
    // freed.
    if (s) std::free(reinterpret_cast<unsigned char*>(s) - sizeof(UINT));
}
QF_INTERIM UINT SysStringByteLen(BSTR s) {
    if (!s) return 0;
    UINT bytes;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(s) - sizeof(UINT), sizeof(UINT));
    return bytes;
}
QF_INTERIM UINT SysStringLen(BSTR s) {
    // The division drops an odd last byte: 5 bytes count as 2 two-byte characters.
    return SysStringByteLen(s) / sizeof(OLECHAR);
}

// Old contents are not released, so a VARIANT that owns something needs VariantClear instead.
QF_INTERIM void VariantInit(VARIANTARG* v) {
    v->vt = VT_EMPTY;
}

QF_INTERIM HRESULT VariantClear(VARIANTARG* v) {
    const VARTYPE vt = v->vt;
    // A by-reference value belongs to someone else, so only the type is reset.
    if (!(vt & VT_BYREF)) {
        // VT_ARRAY is a flag combined with the element type, so it is tested before the
        // comparisons with whole types.
        if (vt & VT_ARRAY) {
            SafeArrayDestroy(v->parray);
        } else if (vt == VT_BSTR) {
            SysFreeString(v->bstrVal);
        } else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && v->punkVal) {
            v->punkVal->Release();
        }
    }
    // With the type reset, a second clear finds nothing left to release.
    v->vt = VT_EMPTY;
    return S_OK;
}

QF_INTERIM SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) {
    const UINT size = elementSize(vt);
    if (!size || dims == 0 || !bounds) return nullptr;
    // SAFEARRAY already holds one bound, so three dimensions add room for two more.
    const std::size_t descBytes = sizeof(SAFEARRAY) + (dims - 1) * sizeof(SAFEARRAYBOUND);
    auto* block = static_cast<unsigned char*>(std::calloc(1, sizeof(ArrayBlock) + descBytes));
    if (!block) return nullptr;
    reinterpret_cast<ArrayBlock*>(block)->vt = vt;
    auto* a = reinterpret_cast<SAFEARRAY*>(block + sizeof(ArrayBlock));
    a->cDims = static_cast<USHORT>(dims);
    a->fFeatures = FADF_HAVEVARTYPE;
    if (vt == VT_BSTR) a->fFeatures |= FADF_BSTR;
    if (vt == VT_VARIANT) a->fFeatures |= FADF_VARIANT;
    if (vt == VT_UNKNOWN) a->fFeatures |= FADF_UNKNOWN;
    if (vt == VT_DISPATCH) a->fFeatures |= FADF_DISPATCH;
    a->cbElements = size;
    // The caller lists the leftmost dimension first; the descriptor keeps it last.
    for (UINT d = 0; d < dims; ++d) a->rgsabound[d] = bounds[dims - 1 - d];
    // An empty array still gets one element, since calloc may return null for size zero and that
    // would look like a failure. Zeroed elements are null strings, null pointers or VT_EMPTY, so
    // the new array can be destroyed at once.
    a->pvData = std::calloc(elementCount(a) ? elementCount(a) : 1, size);
    if (!a->pvData) {
        std::free(block);
        return nullptr;
    }
    return a;
}

QF_INTERIM SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lb, ULONG n) {
    SAFEARRAYBOUND b{n, lb};
    return SafeArrayCreate(vt, 1, &b);
}

QF_INTERIM HRESULT SafeArrayGetVartype(SAFEARRAY* a, VARTYPE* vt) {
    if (!a || !vt) return E_INVALIDARG;
    // This reads the prefix written by SafeArrayCreate, so the descriptor must come from there.
    const auto* block = reinterpret_cast<const unsigned char*>(a) - sizeof(ArrayBlock);
    *vt = static_cast<VARTYPE>(reinterpret_cast<const ArrayBlock*>(block)->vt);
    return S_OK;
}

QF_INTERIM HRESULT SafeArrayDestroy(SAFEARRAY* a) {
    if (!a) return S_OK;
    VARTYPE vt = 0;
    SafeArrayGetVartype(a, &vt);
    const ULONG n = elementCount(a);
    // Elements are visited as one flat run whatever the number of dimensions, and must be released
    // before their storage. Arrays held in VARIANT elements are destroyed recursively through
    // VariantClear.
    for (ULONG i = 0; i < n; ++i) {
        void* e =
            static_cast<unsigned char*>(a->pvData) + static_cast<std::size_t>(i) * a->cbElements;
        if (vt == VT_BSTR) SysFreeString(*static_cast<BSTR*>(e));
        if (vt == VT_VARIANT) VariantClear(static_cast<VARIANT*>(e));
        if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && *static_cast<IUnknown**>(e))
            (*static_cast<IUnknown**>(e))->Release();
    }
    std::free(a->pvData);
    // Descriptor and prefix are one allocation that begins at the prefix.
    std::free(reinterpret_cast<unsigned char*>(a) - sizeof(ArrayBlock));
    return S_OK;
}

QF_INTERIM UINT SafeArrayGetDim(SAFEARRAY* a) {
    return a ? a->cDims : 0;
}
QF_INTERIM UINT SafeArrayGetElemsize(SAFEARRAY* a) {
    return a ? a->cbElements : 0;
}

QF_INTERIM HRESULT SafeArrayGetLBound(SAFEARRAY* a, UINT dim, LONG* lb) {
    // Dimensions count from 1 at the leftmost, but the bounds are stored in reverse: of three,
    // dimension 1 is at index 2.
    if (!a || !lb || dim < 1 || dim > a->cDims) return DISP_E_BADINDEX;
    *lb = a->rgsabound[a->cDims - dim].lLbound;
    return S_OK;
}
QF_INTERIM HRESULT SafeArrayGetUBound(SAFEARRAY* a, UINT dim, LONG* ub) {
    if (!a || !ub || dim < 1 || dim > a->cDims) return DISP_E_BADINDEX;
    // An empty dimension has an upper bound one below its lower bound, such as -1 for a lower
    // bound of 0.
    const SAFEARRAYBOUND& b = a->rgsabound[a->cDims - dim];
    *ub = static_cast<LONG>(b.lLbound + static_cast<LONGLONG>(b.cElements) - 1);
    return S_OK;
}
QF_INTERIM HRESULT SafeArrayAccessData(SAFEARRAY* a, void** data) {
    if (!a || !data) return E_INVALIDARG;
    ++a->cLocks;
    *data = a->pvData;
    return S_OK;
}
QF_INTERIM HRESULT SafeArrayUnaccessData(SAFEARRAY* a) {
    if (!a) return E_INVALIDARG;
    // The count is unsigned, so a surplus call must not take it below zero.
    if (a->cLocks) --a->cLocks;
    return S_OK;
}

QF_INTERIM HRESULT SafeArrayPutElement(SAFEARRAY* a, LONG* index, void* value) {
    if (!a || !index || a->cDims != 1) return E_INVALIDARG;
    // With a lower bound of 1, index 3 is the element at offset 2.
    const LONG i = index[0] - a->rgsabound[0].lLbound;
    if (i < 0 || static_cast<ULONG>(i) >= a->rgsabound[0].cElements) return DISP_E_BADINDEX;
    void* e = static_cast<unsigned char*>(a->pvData) + static_cast<std::size_t>(i) * a->cbElements;
    VARTYPE vt = 0;
    SafeArrayGetVartype(a, &vt);
    // For strings, value is the BSTR itself; for other types it is the address of the element.
    if (vt == VT_BSTR) {
        auto s = static_cast<BSTR>(value);
        // The copy is made before the old string is freed, so a failed allocation leaves the
        // element unchanged.
        BSTR copy =
            s ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s)) : nullptr;
        if (s && !copy) return E_OUTOFMEMORY;
        SysFreeString(*static_cast<BSTR*>(e));
        *static_cast<BSTR*>(e) = copy;
    } else if (vt == VT_VARIANT) {
        // A shallow copy, with its own copy of a text value.
        auto* dst = static_cast<VARIANT*>(e);
        const auto* src = static_cast<const VARIANT*>(value);
        VariantClear(dst);
        *dst = *src;
        if (src->vt == VT_BSTR && src->bstrVal)
            dst->bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src->bstrVal),
                                                 SysStringByteLen(src->bstrVal));
    } else {
        std::memcpy(e, value, a->cbElements);
    }
    return S_OK;
}

QF_INTERIM HRESULT SafeArrayCopy(SAFEARRAY* a, SAFEARRAY** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!a) return S_OK;
    VARTYPE vt = 0;
    SafeArrayGetVartype(a, &vt);
    SAFEARRAYBOUND bounds[64];
    // SafeArrayCreate reverses the bounds it is given, so they are turned back to leftmost first
    // here.
    for (UINT d = 0; d < a->cDims && d < 64; ++d) bounds[d] = a->rgsabound[a->cDims - 1 - d];
    SAFEARRAY* c = SafeArrayCreate(vt, a->cDims, bounds);
    if (!c) return E_OUTOFMEMORY;
    const ULONG n = elementCount(a);
    // A plain byte copy of strings would leave both arrays freeing the same memory.
    if (vt == VT_BSTR || vt == VT_VARIANT) {
        for (ULONG i = 0; i < n; ++i) {
            // SafeArrayPutElement subtracts the lower bound again, so it is added to the flat
            // position.
            LONG idx = static_cast<LONG>(i) + a->rgsabound[0].lLbound;
            void* e = static_cast<unsigned char*>(a->pvData) +
                      static_cast<std::size_t>(i) * a->cbElements;
            SafeArrayPutElement(c, &idx, vt == VT_BSTR ? *static_cast<BSTR*>(e) : e);
        }
    } else {
        std::memcpy(c->pvData, a->pvData, static_cast<std::size_t>(n) * a->cbElements);
    }
    *out = c;
    return S_OK;
}
