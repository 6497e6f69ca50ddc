// The numeric VarXxxFromStr family: the text parsed with the standard
// NUMPRS_STD rules, then converted to the one requested type. Text that is no
// number is DISP_E_TYPEMISMATCH, a number out of the type's range
// DISP_E_OVERFLOW; a fraction rounds to the nearest integer, ties to even.
// A null string reads as the empty string.
#include "variant_from_string_internal.h"

namespace {

using qf::platform::text::kDigitCapacity;

// Parses the text into decimal digits, then packs them into a local VARIANT of the type vtBit
// names. The read callback must pick the VARIANT member that belongs to that same bit, as nothing
// here checks the pairing.
template <typename Out, typename Read>
HRESULT numberFromText(LPCOLESTR text, LCID lcid, ULONG flags, ULONG vtBit, Out* out, Read read) {
    if (!out) return E_INVALIDARG;
    BYTE digits[kDigitCapacity];
    // The first field tells the parser how many digits the buffer can take, so it must equal the
    // size of digits. The parser then overwrites np with its results, which the second call needs:
    // "12.5" gives the digits 1, 2, 5 and a power of ten of -1.
    NUMPARSE np{kDigitCapacity, NUMPRS_STD, 0, 0, 0, 0};
    HRESULT hr = VarParseNumFromStr(text, lcid, flags, &np, digits);
    if (FAILED(hr)) return hr;
    VARIANT v{};
    // With a single type bit there is no wider type to fall back on, so "300" fails for VTBIT_UI1
    // instead of coming back as a larger integer.
    hr = VarNumFromParseNum(&np, digits, vtBit, &v);
    // On failure *out keeps its old value. The numeric types requested here own no memory, so v
    // needs no VariantClear.
    if (SUCCEEDED(hr)) *out = read(v);
    return hr;
}

}  // namespace

extern "C" {

HRESULT VarI1FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, CHAR* pcOut) {
    return numberFromText(strIn, lcid, dwFlags, VTBIT_I1, pcOut,
                          [](const VARIANT& v) { return v.cVal; });
}
HRESULT VarUI1FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, BYTE* pbOut) {
    return numberFromText(strIn, lcid, dwFlags, VTBIT_UI1, pbOut,
                          [](const VARIANT& v) { return v.bVal; });
}
HRESULT VarI2FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, SHORT* psOut) {
    return numberFromText(strIn, lcid, dwFlags, VTBIT_I2, psOut,
                          [](const VARIANT& v) { return v.iVal; });
}
HRESULT VarUI2FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, USHORT* pusOut) {
    return numberFromText(strIn, lcid, dwFlags, VTBIT_UI2, pusOut,
                          [](const VARIANT& v) { return v.uiVal; });
}
HRESULT VarI4FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, LONG* plOut) {
    return numberFromText(strIn, lcid, dwFlags, VTBIT_I4, plOut,
                          [](const VARIANT& v) { return v.lVal; });
}
HRESULT VarUI4FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, ULONG* pulOut) {
    return numberFromText(strIn, lcid, dwFlags, VTBIT_UI4, pulOut,
                          [](const VARIANT& v) { return v.ulVal; });
}
HRESULT VarI8FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, LONGLONG* pi64Out) {
    return numberFromText(strIn, lcid, dwFlags, VTBIT_I8, pi64Out,
                          [](const VARIANT& v) { return v.llVal; });
}
HRESULT VarUI8FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, ULONGLONG* pi64Out) {
    return numberFromText(strIn, lcid, dwFlags, VTBIT_UI8, pi64Out,
                          [](const VARIANT& v) { return v.ullVal; });
}
HRESULT VarR4FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, FLOAT* pfltOut) {
    return numberFromText(strIn, lcid, dwFlags, VTBIT_R4, pfltOut,
                          [](const VARIANT& v) { return v.fltVal; });
}
// VarBoolFromStr calls this for text that is not one of its names, so a change in what is accepted
// here also changes Booleans.
HRESULT VarR8FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, DOUBLE* pdblOut) {
    return numberFromText(strIn, lcid, dwFlags, VTBIT_R8, pdblOut,
                          [](const VARIANT& v) { return v.dblVal; });
}
// A CY is a 64-bit integer scaled by 10,000, so "1.5" is stored as 15000.
HRESULT VarCyFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, CY* pcyOut) {
    return numberFromText(strIn, lcid, dwFlags, VTBIT_CY, pcyOut,
                          [](const VARIANT& v) { return v.cyVal; });
}
HRESULT VarDecFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, DECIMAL* pdecOut) {
    return numberFromText(strIn, lcid, dwFlags, VTBIT_DECIMAL, pdecOut, [](const VARIANT& v) {
        // decVal overlays the whole VARIANT, so the copy carries VT_DECIMAL in its first 16 bits
        // until they are cleared.
        DECIMAL d = v.decVal;
        d.wReserved = 0;  // where the VARIANT keeps its vt
        return d;
    });
}

}  // extern "C"
