// VariantChangeTypeEx and VariantChangeType: the checks, the by-reference and array
// cases, and the hand-over of the result. The value conversions themselves are in
// coercion_scalar.cpp.
//
// Locales: the component converts under 1033 (US English) only. Every LCID is read
// and written as 1033: other locales get US English text and number formats rather
// than a refusal, and VariantChangeType (the user default locale) is the same.
//
// Flags: VARIANT_ALPHABOOL and VARIANT_LOCALBOOL write a Boolean as "True"/"False";
// VARIANT_NOUSEROVERRIDE, VARIANT_LOCALBOOL and VARIANT_CALENDAR_HIJRI go on to the
// text readers. The others (VARIANT_USE_NLS, the Thai and Gregorian calendars) are
// ignored: numbers and dates are always written in their plain 1033 forms.
#include <cstdint>
#include <cstring>

#include "coercion_scalar.h"
#include "quillform/oleauto.h"
#include "vartype_traits.h"

namespace {

using qf::coercion::changeScalar;
using qf::platform::validVariantType;

// The numbers the component writes and reads per element.
bool isPlainNumber(VARTYPE vt) noexcept {
    constexpr std::uint32_t kNumbers =
        1u << VT_I2 | 1u << VT_I4 | 1u << VT_R4 | 1u << VT_R8 | 1u << VT_UI1;
    return vt < 32 && ((kNumbers >> vt) & 1u);
}

// A VARIANT whose clearing releases nothing: empty, or a number, Boolean, error
// code or date.
bool ownsNothing(VARTYPE vt) noexcept {
    constexpr std::uint32_t kPlain = 1u << VT_EMPTY | 1u << VT_NULL | 1u << VT_I2 | 1u << VT_I4 |
                                     1u << VT_R4 | 1u << VT_R8 | 1u << VT_CY | 1u << VT_DATE |
                                     1u << VT_ERROR | 1u << VT_BOOL | 1u << VT_DECIMAL |
                                     1u << VT_I1 | 1u << VT_UI1 | 1u << VT_UI2 | 1u << VT_UI4 |
                                     1u << VT_I8 | 1u << VT_UI8 | 1u << VT_INT | 1u << VT_UINT;
    return vt < 32 && ((kPlain >> vt) & 1u);
}

// A record holding data but no description to copy it through. The platform copies
// the source before it looks at the target, so such a record fails as an argument
// (E_INVALIDARG) whatever the target; one by reference through a VARIANT too.
bool uncopyableRecord(const VARIANT& src) noexcept {
    const VARIANT* v = &src;
    if (src.vt == (VT_BYREF | VT_VARIANT) && src.pvarVal) v = src.pvarVal;
    return v->vt == VT_RECORD && v->pvRecord && !v->pRecInfo;
}

// The value src refers to, as a plain VARIANT that borrows src's BSTRs, arrays and
// interfaces. A by-reference VARIANT is followed once more when it refers to a
// by-reference value, but not to another by-reference VARIANT.
HRESULT dereference(const VARIANT& src, VARIANT* value) noexcept {
    if (!(src.vt & VT_BYREF)) {
        *value = src;
        return S_OK;
    }
    if (!src.byref) return DISP_E_TYPEMISMATCH;
    const VARTYPE t = src.vt & ~VT_BYREF;
    if (t == VT_VARIANT) {
        // The referenced VARIANT is copied with its own reference resolved, which
        // refuses another VARIANT reference or a malformed one as an argument.
        const VARIANT& inner = *src.pvarVal;
        if (inner.vt & VT_BYREF) {
            if (inner.vt == (VT_BYREF | VT_VARIANT) || !validVariantType(inner.vt))
                return E_INVALIDARG;
        } else if (!validVariantType(inner.vt)) {
            return DISP_E_BADVARTYPE;
        }
        return dereference(inner, value);
    }
    // A record by reference is the record itself and its description; it is
    // copied through the description, so one is required.
    if (t == VT_RECORD) {
        if (!src.pRecInfo) return E_INVALIDARG;
        *value = src;
        value->vt = VT_RECORD;
        return S_OK;
    }
    VariantInit(value);
    if (t == VT_DECIMAL) {
        std::memcpy(&value->decVal, src.pdecVal, sizeof(DECIMAL));
    } else {
        value->llVal = 0;
        std::memcpy(&value->llVal, src.byref,
                    (t & VT_ARRAY) ? sizeof(SAFEARRAY*) : qf::platform::traitsOf(t).size);
    }
    value->vt = t;
    return S_OK;
}

// Arrays convert only to an array of the same type (a copy), and between a BSTR and
// a one-dimensional array of bytes (the BSTR's bytes, its byte length kept).
HRESULT changeArray(const VARIANT& v, VARTYPE vt, VARIANT* out) noexcept {
    if (v.vt == vt) {
        SAFEARRAY* copy = nullptr;
        const HRESULT hr = SafeArrayCopy(v.parray, &copy);
        if (FAILED(hr)) return hr;
        out->parray = copy;
        out->vt = vt;
        return S_OK;
    }
    if (v.vt == VT_BSTR && vt == (VT_ARRAY | VT_UI1)) {
        const UINT bytes = SysStringByteLen(v.bstrVal);
        SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, bytes);
        if (!a) return E_OUTOFMEMORY;
        if (bytes) std::memcpy(a->pvData, v.bstrVal, bytes);
        out->parray = a;
        out->vt = vt;
        return S_OK;
    }
    if (v.vt == (VT_ARRAY | VT_UI1) && vt == VT_BSTR) {
        SAFEARRAY* a = v.parray;
        if (!a || a->cDims != 1) return E_INVALIDARG;
        BSTR s = SysAllocStringByteLen(static_cast<LPCSTR>(a->pvData), a->rgsabound[0].cElements);
        if (!s) return E_OUTOFMEMORY;
        out->bstrVal = s;
        out->vt = VT_BSTR;
        return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

}  // namespace

extern "C" {

HRESULT VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* src, LCID lcid, USHORT flags,
                            VARTYPE vt) {
    if (!dest || !src) return E_INVALIDARG;
    // The component's per-element conversions, between plain numbers into a
    // destination that owns nothing: no checks beyond the value's own, no clearing.
    if (isPlainNumber(src->vt) && isPlainNumber(vt) && ownsNothing(dest->vt)) {
        VARIANT result;
        const HRESULT hr = changeScalar(*src, lcid, flags, vt, &result);
        if (SUCCEEDED(hr)) {
            dest->llVal = result.llVal;
            dest->vt = vt;
        }
        return hr;
    }
    if (!validVariantType(src->vt) || !validVariantType(vt)) return DISP_E_BADVARTYPE;
    if (uncopyableRecord(*src)) return E_INVALIDARG;
    if (vt & VT_BYREF) return DISP_E_TYPEMISMATCH;

    VARIANT value;
    HRESULT hr = dereference(*src, &value);
    if (FAILED(hr)) return hr;

    VARIANT result;
    VariantInit(&result);
    hr = ((value.vt | vt) & VT_ARRAY) ? changeArray(value, vt, &result)
                                      : changeScalar(value, lcid, flags, vt, &result);
    if (FAILED(hr)) return hr;  // dest is left as it was

    // dest may be src: what it held is released only now that the value is read.
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    std::memcpy(static_cast<void*>(dest), &result, sizeof(VARIANT));
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt) {
    return VariantChangeTypeEx(dest, src, LOCALE_USER_DEFAULT, flags, vt);
}

}  // extern "C"
