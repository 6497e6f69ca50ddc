// VARIANT lifecycle: VariantInit, VariantClear, VariantCopy, VariantCopyInd.
//
// A VARIANT owns what it holds by value (a BSTR, an array, a counted interface
// reference, a record) and only points at what it holds by reference. Copies
// are made into a temporary first and the destination is cleared only once
// the copy has succeeded, so a failed call leaves the destination as it was
// and a source that the destination owns is read before it is released.
#include <cstring>

#include "quillform/oleauto.h"
#include "vartype_traits.h"

namespace {

using qf::platform::traitsOf;

enum class Use { Clear, Copy };

// Whether a VARIANT of type vt may be handed to VariantClear or copied.
bool validVartype(VARTYPE vt, Use use) {
    if (use == Use::Clear && !(vt & (VT_VECTOR | VT_RESERVED)) &&
        traitsOf(vt & VT_TYPEMASK).clearOnly)
        return true;
    return qf::platform::validVariantType(vt);
}

// The byte length travels with the copy, odd lengths included. A null BSTR
// becomes an empty one, as the platform copies it.
BSTR copyBstr(BSTR s) {
    return SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s));
}

// A record without a description copies only when it holds no data either.
HRESULT copyRecord(VARIANT* out, PVOID record, IRecordInfo* info) {
    out->pvRecord = nullptr;
    out->pRecInfo = info;
    if (!info) return record ? E_INVALIDARG : S_OK;
    if (record) {
        HRESULT hr = info->RecordCreateCopy(record, &out->pvRecord);
        if (FAILED(hr)) return hr;
    }
    info->AddRef();
    return S_OK;
}

// `out` receives a copy of the valid VARIANT `src`: owned contents are
// duplicated, by-reference contents are shared.
HRESULT copyValue(VARIANT* out, const VARIANT* src) {
    *out = *src;
    const VARTYPE vt = src->vt;
    HRESULT hr = S_OK;
    if (vt & VT_BYREF) return S_OK;
    if (vt & VT_ARRAY) {
        out->parray = nullptr;
        if (src->parray) hr = SafeArrayCopy(src->parray, &out->parray);
    } else if (vt == VT_BSTR) {
        out->bstrVal = copyBstr(src->bstrVal);
        if (!out->bstrVal) hr = E_OUTOFMEMORY;
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        if (src->punkVal) src->punkVal->AddRef();
    } else if (vt == VT_RECORD) {
        hr = copyRecord(out, src->pvRecord, src->pRecInfo);
    }
    if (FAILED(hr)) out->vt = VT_EMPTY;
    return hr;
}

// `out` receives a copy of what the by-reference VARIANT `src` points at.
HRESULT dereference(VARIANT* out, const VARIANT* src) {
    // A reference to nothing, or to a type that has no value, cannot be
    // followed (the platform answers E_INVALIDARG, or crashes on a null one).
    if (!validVartype(src->vt, Use::Copy) || !src->byref) return E_INVALIDARG;
    const VARTYPE vt = src->vt & ~VT_BYREF;
    VariantInit(out);
    HRESULT hr = S_OK;
    if (vt & VT_ARRAY) {
        out->vt = vt;
        if (*src->pparray) hr = SafeArrayCopy(*src->pparray, &out->parray);
    } else if (vt == VT_VARIANT) {
        // One more level is followed, but not a reference to a reference.
        const VARIANT* inner = src->pvarVal;
        if (inner->vt == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
        if (inner->vt & VT_BYREF) return dereference(out, inner);
        if (!validVartype(inner->vt, Use::Copy)) return DISP_E_BADVARTYPE;
        return copyValue(out, inner);
    } else if (vt == VT_BSTR) {
        out->vt = VT_BSTR;
        out->bstrVal = copyBstr(*src->pbstrVal);
        if (!out->bstrVal) hr = E_OUTOFMEMORY;
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        out->vt = vt;
        out->punkVal = *src->ppunkVal;
        if (out->punkVal) out->punkVal->AddRef();
    } else if (vt == VT_DECIMAL) {
        out->decVal = *src->pdecVal;  // overlays vt, which is set after
        out->vt = VT_DECIMAL;
    } else if (vt == VT_RECORD) {
        if (!src->pRecInfo) return E_INVALIDARG;
        out->vt = VT_RECORD;
        hr = copyRecord(out, src->pvRecord, src->pRecInfo);
    } else {
        out->vt = vt;
        std::memcpy(&out->llVal, src->byref, traitsOf(vt).size);
    }
    if (FAILED(hr)) out->vt = VT_EMPTY;
    return hr;
}

// Moves `value` into `dest`, clearing what dest held; on failure dest is
// left alone and value is released.
HRESULT replace(VARIANT* dest, VARIANT* value) {
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(value);
        return hr;
    }
    *dest = *value;
    return S_OK;
}

}  // namespace

extern "C" {

void VariantInit(VARIANTARG* pvarg) {
    // The whole VARIANT is zeroed, as the platform does, not only vt.
    if (pvarg) std::memset(static_cast<void*>(pvarg), 0, sizeof *pvarg);
}

HRESULT VariantClear(VARIANTARG* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    const VARTYPE vt = pvarg->vt;
    if (!validVartype(vt, Use::Clear)) return DISP_E_BADVARTYPE;
    HRESULT hr = S_OK;
    if (vt & VT_BYREF) {
        // Nothing is owned.
    } else if (vt & VT_ARRAY) {
        // A locked array stays alive and the failure is reported, but the
        // VARIANT is emptied all the same, as on the platform.
        if (pvarg->parray) hr = SafeArrayDestroy(pvarg->parray);
    } else if (vt == VT_BSTR) {
        SysFreeString(pvarg->bstrVal);
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        if (pvarg->punkVal) pvarg->punkVal->Release();
    } else if (vt == VT_RECORD) {
        if (IRecordInfo* info = pvarg->pRecInfo) {
            if (pvarg->pvRecord) info->RecordDestroy(pvarg->pvRecord);
            info->Release();
        }
    }
    // Only vt changes; the rest is left as it was.
    pvarg->vt = VT_EMPTY;
    return hr;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (!validVartype(pvargSrc->vt, Use::Copy)) return DISP_E_BADVARTYPE;
    if (pvargDest == pvargSrc) return S_OK;
    VARIANT copy;
    HRESULT hr = copyValue(&copy, pvargSrc);
    return FAILED(hr) ? hr : replace(pvargDest, &copy);
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
    if (!pvarDest || !pvargSrc) return E_INVALIDARG;
    if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
    VARIANT copy;
    HRESULT hr = dereference(&copy, pvargSrc);
    if (FAILED(hr)) return hr;
    if (pvarDest == pvargSrc) {
        // A by-reference VARIANT owns nothing: overwriting it loses nothing.
        *pvarDest = copy;
        return S_OK;
    }
    return replace(pvarDest, &copy);
}

}  // extern "C"
