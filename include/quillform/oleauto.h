// OLE Automation functions: BSTR, VARIANT, SAFEARRAY and value coercion.
#pragma once

#include "quillform/oaidl.h"

// ---- BSTR ---------------------------------------------------------------

QF_PLATFORM_API BSTR SysAllocString(const OLECHAR* psz);
// Here ui counts OLECHARs, and NULs inside strIn are kept as data. A null strIn gives a string of
// that length with contents still to be filled in.
QF_PLATFORM_API BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
// The length is in bytes and nothing is converted from a code page, so a BSTR can carry raw binary
// data. Three bytes give a SysStringByteLen of 3 but a SysStringLen of 1, because an odd byte is
// rounded away.
QF_PLATFORM_API BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);
// Success replaces *pbstr, so another copy of the old pointer must not be used or freed
// afterwards.
QF_PLATFORM_API INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
QF_PLATFORM_API INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
QF_PLATFORM_API void SysFreeString(BSTR bstrString);
// Reads the length stored in front of the text instead of looking for a NUL; a null BSTR counts as
// empty and gives 0.
QF_PLATFORM_API UINT SysStringLen(BSTR pbstr);
QF_PLATFORM_API UINT SysStringByteLen(BSTR bstr);

// ---- VARIANT lifecycle --------------------------------------------------

QF_PLATFORM_API void VariantInit(VARIANTARG* pvarg);
// Frees what the VARIANT owns according to its vt and leaves VT_EMPTY, so the VARIANT must have
// been initialised first: a stray vt would make it free garbage.
QF_PLATFORM_API HRESULT VariantClear(VARIANTARG* pvarg);
QF_PLATFORM_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
// Unlike VariantCopy, follows VT_BYREF, so the destination holds its own value and does not depend
// on the lifetime of the referenced variable.
QF_PLATFORM_API HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);

// ---- VARIANT coercion -----------------------------------------------------

QF_PLATFORM_API HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc,
                                          USHORT wFlags, VARTYPE vt);
// Destination and source may be the same VARIANT, which converts it in place.
QF_PLATFORM_API HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc,
                                            LCID lcid, USHORT wFlags, VARTYPE vt);

// Parsed number, as VarParseNumFromStr leaves it for VarNumFromParseNum.
struct NUMPARSE {
    // Set before parsing to the capacity of rgbDig; afterwards it holds the number of digits
    // stored.
    INT cDig;
    ULONG dwInFlags;
    ULONG dwOutFlags;
    INT cchUsed;
    // Bits per digit for a power-of-two base: 4 for hexadecimal, 3 for octal, 0 for decimal.
    INT nBaseShift;
    // Power of ten that scales the digits: "12.5" can be held as digits 1, 2, 5 with -1 here.
    INT nPwr10;
};

#define NUMPRS_LEADING_WHITE 0x0001
#define NUMPRS_TRAILING_WHITE 0x0002
#define NUMPRS_LEADING_PLUS 0x0004
#define NUMPRS_TRAILING_PLUS 0x0008
#define NUMPRS_LEADING_MINUS 0x0010
#define NUMPRS_TRAILING_MINUS 0x0020
#define NUMPRS_HEX_OCT 0x0040
#define NUMPRS_PARENS 0x0080
#define NUMPRS_DECIMAL 0x0100
#define NUMPRS_THOUSANDS 0x0200
#define NUMPRS_CURRENCY 0x0400
#define NUMPRS_EXPONENT 0x0800
#define NUMPRS_USE_ALL 0x1000
// Every bit from NUMPRS_LEADING_WHITE to NUMPRS_USE_ALL, 0x0001 through 0x1000. The two flags
// below lie outside this mask, as they report on the result.
#define NUMPRS_STD 0x1FFF
#define NUMPRS_NEG 0x10000
#define NUMPRS_INEXACT 0x20000

// Each VTBIT is a one-bit mask at the position of its VARTYPE, so result types can be combined
// with |. VT_I4 is 3, making its bit 8.
#define VTBIT_I1 (1u << VT_I1)
#define VTBIT_UI1 (1u << VT_UI1)
#define VTBIT_I2 (1u << VT_I2)
#define VTBIT_UI2 (1u << VT_UI2)
#define VTBIT_I4 (1u << VT_I4)
#define VTBIT_UI4 (1u << VT_UI4)
#define VTBIT_I8 (1u << VT_I8)
#define VTBIT_UI8 (1u << VT_UI8)
#define VTBIT_R4 (1u << VT_R4)
#define VTBIT_R8 (1u << VT_R8)
#define VTBIT_CY (1u << VT_CY)
#define VTBIT_DECIMAL (1u << VT_DECIMAL)

// rgbDig receives one digit value per byte, not characters. cDig and dwInFlags must be filled in
// before the call.
QF_PLATFORM_API HRESULT VarParseNumFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags,
                                           NUMPARSE* pnumprs, BYTE* rgbDig);
// Takes the digits and NUMPARSE left by the parse and chooses a result type from those allowed in
// dwVtBits.
QF_PLATFORM_API HRESULT VarNumFromParseNum(NUMPARSE* pnumprs, BYTE* rgbDig, ULONG dwVtBits,
                                           VARIANT* pvar);

// Text to value.
QF_PLATFORM_API HRESULT VarI1FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, CHAR* pcOut);
QF_PLATFORM_API HRESULT VarUI1FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, BYTE* pbOut);
QF_PLATFORM_API HRESULT VarI2FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, SHORT* psOut);
QF_PLATFORM_API HRESULT VarUI2FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, USHORT* pusOut);
QF_PLATFORM_API HRESULT VarI4FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, LONG* plOut);
QF_PLATFORM_API HRESULT VarUI4FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, ULONG* pulOut);
QF_PLATFORM_API HRESULT VarI8FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, LONGLONG* pi64Out);
QF_PLATFORM_API HRESULT VarUI8FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags,
                                      ULONGLONG* pi64Out);
QF_PLATFORM_API HRESULT VarR4FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, FLOAT* pfltOut);
QF_PLATFORM_API HRESULT VarR8FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, DOUBLE* pdblOut);
// CY is a 64-bit integer scaled by 10000, so "1.5" becomes 15000.
QF_PLATFORM_API HRESULT VarCyFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, CY* pcyOut);
QF_PLATFORM_API HRESULT VarDecFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, DECIMAL* pdecOut);
// DATE counts days, with the time of day in the fraction: .25 is 06:00.
QF_PLATFORM_API HRESULT VarDateFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, DATE* pdateOut);
// True is stored as VARIANT_TRUE, which is -1, so comparing the result with 1 fails.
QF_PLATFORM_API HRESULT VarBoolFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags,
                                       VARIANT_BOOL* pboolOut);

// Value to text.
QF_PLATFORM_API HRESULT VarBstrFromI1(CHAR cIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
// As throughout this group, the BSTR returned belongs to the caller, who releases it with
// SysFreeString.
QF_PLATFORM_API HRESULT VarBstrFromUI1(BYTE bVal, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
QF_PLATFORM_API HRESULT VarBstrFromI2(SHORT iVal, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
QF_PLATFORM_API HRESULT VarBstrFromUI2(USHORT uiIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
QF_PLATFORM_API HRESULT VarBstrFromI4(LONG lIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
QF_PLATFORM_API HRESULT VarBstrFromUI4(ULONG ulIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
QF_PLATFORM_API HRESULT VarBstrFromI8(LONGLONG i64In, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
QF_PLATFORM_API HRESULT VarBstrFromUI8(ULONGLONG ui64In, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
QF_PLATFORM_API HRESULT VarBstrFromR4(FLOAT fltIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
QF_PLATFORM_API HRESULT VarBstrFromR8(DOUBLE dblIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
QF_PLATFORM_API HRESULT VarBstrFromCy(CY cyIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
QF_PLATFORM_API HRESULT VarBstrFromDec(const DECIMAL* pdecIn, LCID lcid, ULONG dwFlags,
                                       BSTR* pbstrOut);
QF_PLATFORM_API HRESULT VarBstrFromDate(DATE dateIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
QF_PLATFORM_API HRESULT VarBstrFromBool(VARIANT_BOOL boolIn, LCID lcid, ULONG dwFlags,
                                        BSTR* pbstrOut);

// The numeric VarXxxFromYyy family is declared below by the coercion module.

// ---- SAFEARRAY ------------------------------------------------------------

QF_PLATFORM_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
QF_PLATFORM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
// Allocates the descriptor alone; element size and bounds must be filled in before
// SafeArrayAllocData can size the storage.
QF_PLATFORM_API HRESULT SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY** ppsaOut);
QF_PLATFORM_API HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** ppsaOut);
QF_PLATFORM_API HRESULT SafeArrayAllocData(SAFEARRAY* psa);
// Fails while the array is locked, so each lock or data access must be ended first.
QF_PLATFORM_API HRESULT SafeArrayDestroy(SAFEARRAY* psa);
QF_PLATFORM_API HRESULT SafeArrayDestroyData(SAFEARRAY* psa);
QF_PLATFORM_API HRESULT SafeArrayDestroyDescriptor(SAFEARRAY* psa);
QF_PLATFORM_API HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
QF_PLATFORM_API HRESULT SafeArrayCopyData(SAFEARRAY* psaSource, SAFEARRAY* psaTarget);
// Only the last dimension can change its bounds, and the array must not be locked.
QF_PLATFORM_API HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew);
QF_PLATFORM_API UINT SafeArrayGetDim(SAFEARRAY* psa);
QF_PLATFORM_API UINT SafeArrayGetElemsize(SAFEARRAY* psa);
// nDim counts from 1, not 0.
QF_PLATFORM_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
// The bound is inclusive: lower bound 0 with 5 elements gives 4, and an empty dimension gives one
// less than its lower bound.
QF_PLATFORM_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
// Locks the array as well as returning its data pointer, so each success needs one
// SafeArrayUnaccessData.
QF_PLATFORM_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
QF_PLATFORM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
QF_PLATFORM_API HRESULT SafeArrayLock(SAFEARRAY* psa);
QF_PLATFORM_API HRESULT SafeArrayUnlock(SAFEARRAY* psa);
// The pointer leads into the array's own storage, so hold a lock while using it.
QF_PLATFORM_API HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData);
// Copies the element out: a BSTR is duplicated and an interface gets a reference, both for the
// caller to release.
QF_PLATFORM_API HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
// Stores a copy, so the caller still owns what it passed. For BSTR and interface elements pv is
// the pointer itself, not the address of a variable holding it.
QF_PLATFORM_API HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
QF_PLATFORM_API HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
