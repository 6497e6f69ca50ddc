// Text to value under a locale: the VarXxxFromStr family and the number
// parser behind it. Not yet written: every entry refuses the request.
#include "quillform/oleauto.h"

extern "C" {

HRESULT VarParseNumFromStr(LPCOLESTR, LCID, ULONG, NUMPARSE*, BYTE*) {
    return E_NOTIMPL;
}
HRESULT VarNumFromParseNum(NUMPARSE*, BYTE*, ULONG, VARIANT*) {
    return E_NOTIMPL;
}
HRESULT VarI1FromStr(LPCOLESTR, LCID, ULONG, CHAR*) {
    return E_NOTIMPL;
}
HRESULT VarUI1FromStr(LPCOLESTR, LCID, ULONG, BYTE*) {
    return E_NOTIMPL;
}
HRESULT VarI2FromStr(LPCOLESTR, LCID, ULONG, SHORT*) {
    return E_NOTIMPL;
}
HRESULT VarUI2FromStr(LPCOLESTR, LCID, ULONG, USHORT*) {
    return E_NOTIMPL;
}
HRESULT VarI4FromStr(LPCOLESTR, LCID, ULONG, LONG*) {
    return E_NOTIMPL;
}
HRESULT VarUI4FromStr(LPCOLESTR, LCID, ULONG, ULONG*) {
    return E_NOTIMPL;
}
HRESULT VarI8FromStr(LPCOLESTR, LCID, ULONG, LONGLONG*) {
    return E_NOTIMPL;
}
HRESULT VarUI8FromStr(LPCOLESTR, LCID, ULONG, ULONGLONG*) {
    return E_NOTIMPL;
}
HRESULT VarR4FromStr(LPCOLESTR, LCID, ULONG, FLOAT*) {
    return E_NOTIMPL;
}
HRESULT VarR8FromStr(LPCOLESTR, LCID, ULONG, DOUBLE*) {
    return E_NOTIMPL;
}
HRESULT VarCyFromStr(LPCOLESTR, LCID, ULONG, CY*) {
    return E_NOTIMPL;
}
HRESULT VarDecFromStr(LPCOLESTR, LCID, ULONG, DECIMAL*) {
    return E_NOTIMPL;
}
HRESULT VarDateFromStr(LPCOLESTR, LCID, ULONG, DATE*) {
    return E_NOTIMPL;
}
HRESULT VarBoolFromStr(LPCOLESTR, LCID, ULONG, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
}
