// VarBstrFromXxx: values as text. Every locale is written as 1033 (US English); see
// variant_change.cpp. Only VarBstrFromDate reads flags (VAR_TIMEVALUEONLY,
// VAR_DATEVALUEONLY); VarBstrFromBool always writes the words "True" and "False".
#include "coercion_text.h"

namespace {

using namespace qf::coercion;

// Writes a value as ASCII into a stack buffer of kTextMax characters and then makes a BSTR from
// it, which the caller owns and frees. The null test on out comes before any formatting.
// Formatters that only return a length go through textOf; the date version follows the same steps
// by itself, because its formatter can fail.
template <class Format>
HRESULT textOf(BSTR* out, Format format) noexcept {
    if (!out) return E_INVALIDARG;
    char text[kTextMax];
    const std::size_t n = format(text);
    return bstrFromAscii(text, n, out);
}

// i128 holds the full range of both LONGLONG and ULONGLONG, so one path serves every integer type.
HRESULT integerText(i128 v, BSTR* out) noexcept {
    return textOf(out, [&](char* t) { return formatInteger(v, t); });
}

}  // namespace

extern "C" {

HRESULT VarBstrFromI1(CHAR v, LCID, ULONG, BSTR* out) {
    return integerText(v, out);
}
HRESULT VarBstrFromUI1(BYTE v, LCID, ULONG, BSTR* out) {
    return integerText(v, out);
}
HRESULT VarBstrFromI2(SHORT v, LCID, ULONG, BSTR* out) {
    return integerText(v, out);
}
HRESULT VarBstrFromUI2(USHORT v, LCID, ULONG, BSTR* out) {
    return integerText(v, out);
}
HRESULT VarBstrFromI4(LONG v, LCID, ULONG, BSTR* out) {
    return integerText(v, out);
}
HRESULT VarBstrFromUI4(ULONG v, LCID, ULONG, BSTR* out) {
    return integerText(v, out);
}
HRESULT VarBstrFromI8(LONGLONG v, LCID, ULONG, BSTR* out) {
    return integerText(v, out);
}
HRESULT VarBstrFromUI8(ULONGLONG v, LCID, ULONG, BSTR* out) {
    return integerText(v, out);
}

// The float keeps its own formatter; widened to double, 0.1f would carry extra digits.
HRESULT VarBstrFromR4(FLOAT v, LCID, ULONG, BSTR* out) {
    return textOf(out, [&](char* t) { return formatFloat(v, t); });
}
HRESULT VarBstrFromR8(DOUBLE v, LCID, ULONG, BSTR* out) {
    return textOf(out, [&](char* t) { return formatDouble(v, t); });
}
HRESULT VarBstrFromCy(CY v, LCID, ULONG, BSTR* out) {
    return textOf(out, [&](char* t) { return formatCy(v, t); });
}
HRESULT VarBstrFromDec(const DECIMAL* v, LCID, ULONG, BSTR* out) {
    // Tested here because the lambda dereferences v; textOf tests only out.
    if (!v) return E_INVALIDARG;
    return textOf(out, [&](char* t) { return formatDecimal(*v, t); });
}
HRESULT VarBstrFromBool(VARIANT_BOOL v, LCID, ULONG, BSTR* out) {
    return textOf(out, [&](char* t) { return formatBoolWord(v, t); });
}

HRESULT VarBstrFromDate(DATE v, LCID, ULONG flags, BSTR* out) {
    if (!out) return E_INVALIDARG;
    char text[kTextMax];
    std::size_t n = 0;
    // A failure returns before *out is written, so no string is left to free.
    if (const HRESULT hr = formatDate(v, flags, text, &n); FAILED(hr)) return hr;
    return bstrFromAscii(text, n, out);
}

}  // extern "C"
