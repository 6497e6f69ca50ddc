// One plain value into another VARTYPE: a function per kind of target, each
// taking every source type the platform accepts for it.
#include "coercion_scalar.h"

#include <optional>

#include "coercion_text.h"
#include "quillform/unknwn.h"

namespace qf::coercion {

namespace {

// VarXxxFromStr's flags.
constexpr ULONG kLocaleNoUserOverride = 0x80000000;  // LOCALE_NOUSEROVERRIDE
constexpr ULONG kVarLocalBool = 0x00000010;          // VAR_LOCALBOOL
constexpr ULONG kVarCalendarHijri = 0x00000008;      // VAR_CALENDAR_HIJRI

// A null BSTR is the empty text.
LPCOLESTR textOf(const VARIANT& v) noexcept {
    // Only the pointer goes on, without the BSTR's length, so the text readers take the string up
    // to its first NUL.
    return v.bstrVal ? v.bstrVal : u"";
}

// An integer source: its exact value and its width in bytes.
struct Integer {
    // 128 bits hold the whole signed and unsigned 64-bit ranges, so a VT_UI8 above INT64_MAX does
    // not turn negative before the range checks.
    i128 value;
    // Compared with the target's size in toInteger, where equal widths skip the range check; the
    // other conversions ignore it.
    unsigned width;
};

// VT_BOOL is left out on purpose of the switch: it gives nullopt like a non-integer, so each
// conversion below calls this first and then treats a Boolean by its own rule.
std::optional<Integer> integerOf(const VARIANT& v) noexcept {
    switch (v.vt) {
        case VT_I1:
            return Integer{v.cVal, 1};
        case VT_UI1:
            return Integer{v.bVal, 1};
        case VT_I2:
            return Integer{v.iVal, 2};
        case VT_UI2:
            return Integer{v.uiVal, 2};
        case VT_I4:
        case VT_INT:
            return Integer{v.lVal, 4};
        case VT_UI4:
        case VT_UINT:
            return Integer{v.ulVal, 4};
        case VT_I8:
            return Integer{v.llVal, 8};
        case VT_UI8:
            return Integer{v.ullVal, 8};
        default:
            return std::nullopt;
    }
}

// Picks the VarXxxFromStr function by the target's C++ type. The primary template has no body, so
// toInteger for a type without a specialization does not compile.
template <class T>
struct TextReader;
template <>
struct TextReader<CHAR> {
    static constexpr auto read = VarI1FromStr;
};
template <>
struct TextReader<BYTE> {
    static constexpr auto read = VarUI1FromStr;
};
template <>
struct TextReader<SHORT> {
    static constexpr auto read = VarI2FromStr;
};
template <>
struct TextReader<USHORT> {
    static constexpr auto read = VarUI2FromStr;
};
template <>
struct TextReader<LONG> {
    static constexpr auto read = VarI4FromStr;
};
template <>
struct TextReader<ULONG> {
    static constexpr auto read = VarUI4FromStr;
};
template <>
struct TextReader<LONGLONG> {
    static constexpr auto read = VarI8FromStr;
};
template <>
struct TextReader<ULONGLONG> {
    static constexpr auto read = VarUI8FromStr;
};

// Integer targets. Between integer types of one width the bits carry over (-1 as
// VT_UI2 is 65535); across widths the value must fit. A VARIANT_BOOL is cast as a
// 16-bit integer, so VARIANT_TRUE becomes all bits set.
template <class T>
HRESULT toInteger(const VARIANT& v, LCID lcid, ULONG textFlags, T* out) noexcept {
    if (const auto i = integerOf(v)) {
        // The cast keeps the low bits without a check: 4294967295 from VT_UI4 becomes -1 as VT_I4,
        // and 200 from VT_UI1 becomes -56 as VT_I1.
        if (i->width == sizeof(T)) {
            *out = static_cast<T>(i->value);
            return S_OK;
        }
        // With different widths the value itself counts: 200 as VT_I2 fits VT_UI1, but 300
        // overflows, and so does -1 from VT_I2 into VT_UI4.
        return narrow(i->value, out);
    }
    switch (v.vt) {
        case VT_EMPTY:
            *out = 0;
            return S_OK;
        // There is no range check here, so VARIANT_TRUE (-1) succeeds for unsigned targets too:
        // 255 as VT_UI1, 4294967295 as VT_UI4. Sent through narrow, it would overflow.
        case VT_BOOL:
            *out = static_cast<T>(v.boolVal);
            return S_OK;
        // Widening a float to a double is exact, so a tie is still a tie when it is rounded: 2.5
        // gives 2 and 3.5 gives 4.
        case VT_R4:
            return fromDouble(static_cast<double>(v.fltVal), out);
        case VT_R8:
        // A date is stored as a double and is read through dblVal. Rounding comes before the range
        // check: for VT_UI1, 255.4 gives 255 but 255.5 rounds to 256 and overflows, while -0.5
        // rounds to 0 and is accepted.
        case VT_DATE:
            return fromDouble(v.dblVal, out);
        // 2.5 is stored as 25000: quotient 2, remainder 5000, a tie with an even quotient, so the
        // result is 2. 3.5 has the odd quotient 3 and goes up to 4.
        case VT_CY:
            return integerFromCy(v.cyVal, out);
        case VT_DECIMAL:
            return integerFromDecimal(v.decVal, out);
        case VT_BSTR:
            return TextReader<T>::read(textOf(v), lcid, textFlags, out);
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

HRESULT toFloat(const VARIANT& v, LCID lcid, ULONG textFlags, FLOAT* out) noexcept {
    // The integer is rounded straight to float. A detour through a double could round twice and
    // end on a different float for large 64-bit values.
    if (const auto i = integerOf(v)) {
        *out = floatFromInteger<float>(i->value);
        return S_OK;
    }
    switch (v.vt) {
        case VT_EMPTY:
            *out = 0.0f;
            return S_OK;
        case VT_BOOL:
            *out = v.boolVal;
            return S_OK;
        case VT_R4:
            *out = v.fltVal;
            return S_OK;
        case VT_R8:
        // A double is the one numeric source that can exceed a float, so it alone is checked
        // against kFloatLimit: 1e39 overflows, while NaN passes.
        case VT_DATE:
            return floatFromDouble(v.dblVal, out);
        // Currency stays below 1e15 in magnitude and a DECIMAL below 8e28, both far under the
        // float limit, so neither needs a range check.
        case VT_CY:
            *out = static_cast<float>(doubleFromCy(v.cyVal));
            return S_OK;
        case VT_DECIMAL:
            *out = static_cast<float>(doubleFromDecimal(v.decVal));
            return S_OK;
        case VT_BSTR:
            return VarR4FromStr(textOf(v), lcid, textFlags, out);
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

HRESULT toDouble(const VARIANT& v, LCID lcid, ULONG textFlags, DOUBLE* out) noexcept {
    // Integers up to 2^53 in magnitude arrive exactly; larger ones are rounded once to the nearest
    // double. No numeric source can fail in this function, only text or an unsupported type.
    if (const auto i = integerOf(v)) {
        *out = floatFromInteger<double>(i->value);
        return S_OK;
    }
    switch (v.vt) {
        case VT_EMPTY:
            *out = 0.0;
            return S_OK;
        case VT_BOOL:
            *out = v.boolVal;
            return S_OK;
        // The exact value of the float is kept, not its short decimal form: 0.1 as a float becomes
        // about 0.10000000149 here.
        case VT_R4:
            *out = v.fltVal;
            return S_OK;
        case VT_R8:
        case VT_DATE:
            *out = v.dblVal;
            return S_OK;
        case VT_CY:
            *out = doubleFromCy(v.cyVal);
            return S_OK;
        case VT_DECIMAL:
            *out = doubleFromDecimal(v.decVal);
            return S_OK;
        case VT_BSTR:
            return VarR8FromStr(textOf(v), lcid, textFlags, out);
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

// Only integers and doubles are range checked as dates; a float, a Boolean, a
// currency or a DECIMAL value passes as it is.
HRESULT toDate(const VARIANT& v, LCID lcid, ULONG textFlags, DATE* out) noexcept {
    // Both end days are included: 2958465 is accepted and 2958466 overflows.
    if (const auto i = integerOf(v)) return dateFromInteger(i->value, out);
    switch (v.vt) {
        case VT_EMPTY:
            *out = 0.0;
            return S_OK;
        case VT_BOOL:
            *out = v.boolVal;
            return S_OK;
        case VT_R4:
            *out = v.fltVal;
            return S_OK;
        // The limits lie one day further out than for integers and are themselves excluded, which
        // leaves room for a time of day: 2958465.75 is accepted, 2958466.0 is not. NaN fails both
        // comparisons and so passes.
        case VT_R8:
            return dateFromDouble(v.dblVal, out);
        // A date to a date is a plain copy, without the check that a VT_R8 source gets.
        case VT_DATE:
            *out = v.date;
            return S_OK;
        case VT_CY:
            *out = doubleFromCy(v.cyVal);
            return S_OK;
        case VT_DECIMAL:
            *out = doubleFromDecimal(v.decVal);
            return S_OK;
        case VT_BSTR:
            return VarDateFromStr(textOf(v), lcid, textFlags, out);
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

HRESULT toCurrency(const VARIANT& v, LCID lcid, ULONG textFlags, CY* out) noexcept {
    // The value is scaled by 10000 in 128 bits and then checked, so the product cannot wrap:
    // 922337203685477 is the largest whole number that fits, and 922337203685478 overflows.
    if (const auto i = integerOf(v)) return cyFromInteger(i->value, out);
    switch (v.vt) {
        case VT_EMPTY:
            out->int64 = 0;
            return S_OK;
        // VARIANT_TRUE is -1, stored as -10000 units.
        case VT_BOOL:
            return cyFromInteger(v.boolVal, out);
        case VT_R4:
            return cyFromDouble(static_cast<double>(v.fltVal), out);
        case VT_R8:
        case VT_DATE:
            return cyFromDouble(v.dblVal, out);
        case VT_CY:
            *out = v.cyVal;
            return S_OK;
        case VT_DECIMAL:
            return cyFromDecimal(v.decVal, out);
        case VT_BSTR:
            return VarCyFromStr(textOf(v), lcid, textFlags, out);
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

HRESULT toDecimal(const VARIANT& v, LCID lcid, ULONG textFlags, DECIMAL* out) noexcept {
    // Every source integer has at most 64 bits and the mantissa has 96, so this cannot overflow
    // and needs no result code.
    if (const auto i = integerOf(v)) {
        decimalFromInteger(i->value, out);
        return S_OK;
    }
    switch (v.vt) {
        case VT_EMPTY:
            decimalFromInteger(0, out);
            return S_OK;
        case VT_BOOL:
            decimalFromInteger(v.boolVal, out);
            return S_OK;
        // A float has its own conversion: widened to a double first, 0.1 would bring along digits
        // that a float does not carry.
        case VT_R4:
            return decimalFromFloat(v.fltVal, out);
        case VT_R8:
        case VT_DATE:
            return decimalFromDouble(v.dblVal, out);
        // The units become the mantissa unchanged, with scale 4: 1.5 is 15000 at scale 4, not 15
        // at scale 1.
        case VT_CY:
            decimalFromCy(v.cyVal, out);
            return S_OK;
        // The copy includes the reserved field, which shares its place with a VARIANT's vt;
        // deliver writes vt after the value, so what is copied there does not matter.
        case VT_DECIMAL:
            *out = v.decVal;
            return S_OK;
        case VT_BSTR:
            return VarDecFromStr(textOf(v), lcid, textFlags, out);
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

// Any nonzero number is true, however small: 0.1 gives VARIANT_TRUE, though the same value as an
// integer would round to 0. NaN compares unequal to zero and is true as well.
HRESULT toBool(const VARIANT& v, LCID lcid, ULONG textFlags, VARIANT_BOOL* out) noexcept {
    if (const auto i = integerOf(v)) {
        *out = boolFrom(i->value != 0);
        return S_OK;
    }
    switch (v.vt) {
        case VT_EMPTY:
            *out = VARIANT_FALSE;
            return S_OK;
        // The stored value is copied, not normalized: a boolVal of 1 stays 1 and does not become
        // VARIANT_TRUE.
        case VT_BOOL:
            *out = v.boolVal;
            return S_OK;
        case VT_R4:
            *out = boolFrom(v.fltVal != 0.0f);
            return S_OK;
        case VT_R8:
        case VT_DATE:
            *out = boolFrom(v.dblVal != 0.0);
            return S_OK;
        case VT_CY:
            *out = boolFrom(v.cyVal.int64 != 0);
            return S_OK;
        // Only the mantissa is tested, so a zero with a minus sign or with decimal places is still
        // false.
        case VT_DECIMAL:
            *out = boolFrom(!decimalIsZero(v.decVal));
            return S_OK;
        case VT_BSTR:
            return VarBoolFromStr(textOf(v), lcid, textFlags, out);
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

// A Boolean becomes "True"/"False" when the flags ask for words, its number otherwise.
HRESULT toText(const VARIANT& v, USHORT flags, BSTR* out) noexcept {
    char text[kTextMax];
    // Counts the characters in text, which has no terminating NUL. It stays 0 for VT_EMPTY, which
    // therefore becomes an allocated empty BSTR, not a null one.
    std::size_t n = 0;
    if (const auto i = integerOf(v)) {
        n = formatInteger(i->value, text);
    } else {
        switch (v.vt) {
            case VT_EMPTY:
                break;
            case VT_BOOL:
                // Either flag gives the same English words, as no locale reaches this function.
                // With neither, VARIANT_TRUE reads "-1".
                n = (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
                        ? formatBoolWord(v.boolVal, text)
                        : formatInteger(v.boolVal, text);
                break;
            case VT_R4:
                n = formatFloat(v.fltVal, text);
                break;
            case VT_R8:
                n = formatDouble(v.dblVal, text);
                break;
            case VT_DATE:
                // A failure leaves before anything is allocated, so there is no string to free.
                if (const HRESULT hr = formatDate(v.date, 0, text, &n); FAILED(hr)) return hr;
                break;
            case VT_CY:
                n = formatCy(v.cyVal, text);
                break;
            case VT_DECIMAL:
                n = formatDecimal(v.decVal, text);
                break;
            // Returns from inside the switch because a source string can be of any length and hold
            // any UTF-16 text, while the path below takes ASCII from the fixed buffer.
            case VT_BSTR: {
                // The copy keeps the byte length, odd or with NULs inside.
                const auto* bytes = reinterpret_cast<LPCSTR>(v.bstrVal ? v.bstrVal : u"");
                *out = SysAllocStringByteLen(bytes, v.bstrVal ? SysStringByteLen(v.bstrVal) : 0);
                return *out ? S_OK : E_OUTOFMEMORY;
            }
            default:
                return DISP_E_TYPEMISMATCH;
        }
    }
    return bstrFromAscii(text, n, out);
}

// Interfaces: between IUnknown and IDispatch through QueryInterface; a null
// reference stays null. Nothing else converts to an interface.
HRESULT toInterface(const VARIANT& v, VARTYPE vt, IUnknown** out) noexcept {
    if (v.vt != VT_UNKNOWN && v.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    // IDispatch derives from IUnknown and the two pointers share storage in the VARIANT, so
    // punkVal serves both source types.
    IUnknown* p = v.punkVal;
    if (!p) {
        *out = nullptr;
        return S_OK;
    }
    // The result is a second holder of the same object and needs a reference of its own; without
    // AddRef, clearing both VARIANTs would release it once too often.
    if (v.vt == vt) {
        p->AddRef();
        *out = p;
        return S_OK;
    }
    void* q = nullptr;
    // On success QueryInterface has already added the reference that the result will own, so no
    // AddRef follows.
    const HRESULT hr = p->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &q);
    // The object's own error code is not passed on: whatever the failure, the caller sees a type
    // mismatch.
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    *out = static_cast<IUnknown*>(q);
    return S_OK;
}

// Stores a result of type vt; DECIMAL overlays the type field, so vt goes last.
template <class T>
HRESULT deliver(HRESULT hr, const T& value, T VARIANT::*field, VARTYPE vt, VARIANT* out) noexcept {
    // value is taken by reference because callers fill it in the call that produces hr, within the
    // same argument list. Taken by value, it could be copied before the conversion ran. Testing hr
    // first keeps *out untouched on failure.
    if (SUCCEEDED(hr)) {
        out->*field = value;
        out->vt = vt;
    }
    return hr;
}

template <class T>
HRESULT integerResult(const VARIANT& v, LCID lcid, ULONG textFlags, T VARIANT::*field, VARTYPE vt,
                      VARIANT* out) noexcept {
    // T follows from the field the caller names, and with it the range limits and the text reader:
    // &VARIANT::cVal makes it CHAR, with VarI1FromStr.
    T value{};
    return deliver(toInteger(v, lcid, textFlags, &value), value, field, vt, out);
}

}  // namespace

// Translates bit by bit, since the two flag sets are separate. VARIANT_ALPHABOOL is dropped here:
// it affects only the writing of Booleans, and toText reads it from the original flags.
ULONG textFlags(USHORT variantFlags) noexcept {
    ULONG f = 0;
    if (variantFlags & VARIANT_NOUSEROVERRIDE) f |= kLocaleNoUserOverride;
    if (variantFlags & VARIANT_LOCALBOOL) f |= kVarLocalBool;
    if (variantFlags & VARIANT_CALENDAR_HIJRI) f |= kVarCalendarHijri;
    return f;
}

HRESULT changeScalar(const VARIANT& v, LCID lcid, USHORT flags, VARTYPE vt, VARIANT* out) noexcept {
    // A record converts to nothing else; an error code only to itself; a null only
    // to null.
    if (v.vt == VT_RECORD) {
        if (vt != VT_RECORD) return DISP_E_TYPEMISMATCH;
        return VariantCopy(out, &v);  // through the record's description
    }
    // Handled before the switch on the target, which refuses VT_ERROR for every source that gets
    // that far.
    if (v.vt == VT_ERROR) {
        if (vt != VT_ERROR) return DISP_E_TYPEMISMATCH;
        out->scode = v.scode;
        out->vt = VT_ERROR;
        return S_OK;
    }
    // This also refuses null to VT_EMPTY; null to VT_NULL goes on to the switch.
    if (v.vt == VT_NULL && vt != VT_NULL) return DISP_E_TYPEMISMATCH;

    switch (vt) {
        // Only the type is written. The source's value is ignored, so text, numbers and objects
        // all succeed here.
        case VT_EMPTY:
        case VT_NULL:
            out->vt = vt;
            return S_OK;
        case VT_ERROR:
        case VT_VARIANT:
        case VT_RECORD:
            return DISP_E_TYPEMISMATCH;
        // Must come before the tests on object sources below, which would otherwise refuse the
        // conversion between VT_DISPATCH and VT_UNKNOWN.
        case VT_DISPATCH:
        case VT_UNKNOWN: {
            IUnknown* p = nullptr;
            return deliver(toInterface(v, vt, &p), p, &VARIANT::punkVal, vt, out);
        }
        default:
            break;
    }
    // An object gives a value only through a value property, which this platform
    // does not invoke: a null object is a bad type, any other is refused.
    if (v.vt == VT_DISPATCH) return v.pdispVal ? DISP_E_TYPEMISMATCH : DISP_E_BADVARTYPE;
    // Unlike VT_DISPATCH, a VT_UNKNOWN source gives the same error whether its pointer is null or
    // not.
    if (v.vt == VT_UNKNOWN) return DISP_E_TYPEMISMATCH;

    const ULONG tf = textFlags(flags);
    switch (vt) {
        case VT_I1:
            return integerResult(v, lcid, tf, &VARIANT::cVal, vt, out);
        case VT_UI1:
            return integerResult(v, lcid, tf, &VARIANT::bVal, vt, out);
        case VT_I2:
            return integerResult(v, lcid, tf, &VARIANT::iVal, vt, out);
        case VT_UI2:
            return integerResult(v, lcid, tf, &VARIANT::uiVal, vt, out);
        case VT_I4:
        // VT_INT and VT_UINT use the 32-bit fields of VT_I4 and VT_UI4, but the result keeps the
        // type that was asked for.
        case VT_INT:
            return integerResult(v, lcid, tf, &VARIANT::lVal, vt, out);
        case VT_UI4:
        case VT_UINT:
            return integerResult(v, lcid, tf, &VARIANT::ulVal, vt, out);
        case VT_I8:
            return integerResult(v, lcid, tf, &VARIANT::llVal, vt, out);
        case VT_UI8:
            return integerResult(v, lcid, tf, &VARIANT::ullVal, vt, out);
        case VT_R4: {
            FLOAT f = 0;
            return deliver(toFloat(v, lcid, tf, &f), f, &VARIANT::fltVal, vt, out);
        }
        case VT_R8: {
            DOUBLE d = 0;
            return deliver(toDouble(v, lcid, tf, &d), d, &VARIANT::dblVal, vt, out);
        }
        case VT_DATE: {
            DATE d = 0;
            return deliver(toDate(v, lcid, tf, &d), d, &VARIANT::date, vt, out);
        }
        case VT_CY: {
            CY c{};
            return deliver(toCurrency(v, lcid, tf, &c), c, &VARIANT::cyVal, vt, out);
        }
        case VT_DECIMAL: {
            DECIMAL d{};
            return deliver(toDecimal(v, lcid, tf, &d), d, &VARIANT::decVal, vt, out);
        }
        case VT_BOOL: {
            VARIANT_BOOL b = 0;
            return deliver(toBool(v, lcid, tf, &b), b, &VARIANT::boolVal, vt, out);
        }
        // toText gets the original flags, since it tests VARIANT_ bits. On success the new BSTR
        // belongs to *out.
        case VT_BSTR: {
            BSTR s = nullptr;
            return deliver(toText(v, flags, &s), s, &VARIANT::bstrVal, vt, out);
        }
        // An unknown target is a bad type, whereas an unknown source with a known value target
        // ends as a type mismatch in the conversion functions.
        default:
            return DISP_E_BADVARTYPE;
    }
}

}  // namespace qf::coercion
