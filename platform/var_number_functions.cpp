// The numeric VarXxxFromYyy family, as a client may call it directly. Range checks
// follow the documented rule (a value that does not fit is DISP_E_OVERFLOW, also
// between integer types of one width, where VariantChangeType carries the bits
// over); fractions round to nearest, ties to even. A null result pointer is
// E_INVALIDARG.
#include <type_traits>

#include "coercion_money.h"

namespace {

using namespace qf::coercion;

// Gives C callers one entry point for each pair of numeric types, and each does its work in two
// steps: a guard tests the pointers, then a helper from qf::coercion converts the value. The guard
// is chosen by how the conversion can end: store takes a result that is already computed, checked
// passes on the HRESULT of a conversion that may fail, and filled wraps one that returns nothing.
// Conversions that write through pOut or read a DECIMAL are wrapped in lambdas, so they run only
// after the pointer test. No state is kept between calls.
template <class T>
HRESULT store(T* out, std::type_identity_t<T> v) noexcept {
    // T is deduced from out alone, since type_identity_t keeps v out of deduction, and v takes the
    // target type at the call. The value is therefore computed before this test, which suits only
    // conversions that touch no pointer.
    if (!out) return E_INVALIDARG;
    *out = v;
    return S_OK;
}

// Runs convert only when out is not null and returns its HRESULT unchanged, so an overflow found
// by the helper reaches the caller. Being noexcept, it ends the program if convert throws.
template <class T, class F>
HRESULT checked(T* out, F convert) noexcept {
    return out ? convert() : E_INVALIDARG;
}

// A conversion that cannot fail, once the result pointer is checked.
template <class T, class F>
HRESULT filled(T* out, F fill) noexcept {
    if (!out) return E_INVALIDARG;
    // Whatever fill returns is dropped, so a helper that reports an HRESULT belongs in checked;
    // here its failure would turn into S_OK.
    fill();
    return S_OK;
}

// This overload is picked by the extra DECIMAL argument. Both pointers are tested before convert
// runs, because the lambdas dereference the input as well as write the output.
template <class T, class F>
HRESULT checked(const DECIMAL* in, T* out, F convert) noexcept {
    return in && out ? convert() : E_INVALIDARG;
}

}  // namespace

extern "C" {

// ---- to I1

HRESULT VarI1FromUI1(BYTE v, CHAR* pOut) {
    // Both types are 8 bits wide but share only 0 to 127: 127 is stored as it is, while 200 is
    // DISP_E_OVERFLOW and does not become -56.
    return checked(pOut, [&] { return narrow<CHAR>(v, pOut); });
}
HRESULT VarI1FromI2(SHORT v, CHAR* pOut) {
    return checked(pOut, [&] { return narrow<CHAR>(v, pOut); });
}
HRESULT VarI1FromUI2(USHORT v, CHAR* pOut) {
    return checked(pOut, [&] { return narrow<CHAR>(v, pOut); });
}
HRESULT VarI1FromI4(LONG v, CHAR* pOut) {
    return checked(pOut, [&] { return narrow<CHAR>(v, pOut); });
}
HRESULT VarI1FromUI4(ULONG v, CHAR* pOut) {
    return checked(pOut, [&] { return narrow<CHAR>(v, pOut); });
}
HRESULT VarI1FromI8(LONGLONG v, CHAR* pOut) {
    return checked(pOut, [&] { return narrow<CHAR>(v, pOut); });
}
HRESULT VarI1FromUI8(ULONGLONG v, CHAR* pOut) {
    return checked(pOut, [&] { return narrow<CHAR>(v, pOut); });
}
// Widening a float to double is exact, so the only rounding is the one to an integer, and one
// helper serves both floating types.
HRESULT VarI1FromR4(FLOAT v, CHAR* pOut) {
    return checked(pOut, [&] { return fromDouble(static_cast<double>(v), pOut); });
}
HRESULT VarI1FromR8(DOUBLE v, CHAR* pOut) {
    return checked(pOut, [&] { return fromDouble(v, pOut); });
}
// A DATE is a double that counts days, with the time of day as the fraction, so it takes the same
// path as a DOUBLE. The time is rounded, not cut off: 2.25 gives 2 and 2.75 gives 3, the following
// day.
HRESULT VarI1FromDate(DATE v, CHAR* pOut) {
    return checked(pOut, [&] { return fromDouble(v, pOut); });
}
// A CY counts ten-thousandths in int64, so 2.5 is held as 25000 and has to be scaled down and
// rounded; ties to even make it 2, and 3.5 becomes 4.
HRESULT VarI1FromCy(CY v, CHAR* pOut) {
    return checked(pOut, [&] { return integerFromCy(v, pOut); });
}
// The dereference sits inside the lambda, so a null pdecIn returns E_INVALIDARG before it is read.
HRESULT VarI1FromDec(const DECIMAL* pdecIn, CHAR* pOut) {
    return checked(pdecIn, pOut, [&] { return integerFromDecimal(*pdecIn, pOut); });
}
// VARIANT_TRUE is -1, not 1, and the signed integer targets receive that -1.
HRESULT VarI1FromBool(VARIANT_BOOL v, CHAR* pOut) {
    return store(pOut, static_cast<CHAR>(v));
}

// ---- to UI1

HRESULT VarUI1FromI1(CHAR v, BYTE* pOut) {
    // -1 is refused here and not turned into 255; the negative half of CHAR has no place in a
    // BYTE.
    return checked(pOut, [&] { return narrow<BYTE>(v, pOut); });
}
HRESULT VarUI1FromI2(SHORT v, BYTE* pOut) {
    return checked(pOut, [&] { return narrow<BYTE>(v, pOut); });
}
HRESULT VarUI1FromUI2(USHORT v, BYTE* pOut) {
    return checked(pOut, [&] { return narrow<BYTE>(v, pOut); });
}
// Only 0 to 255 passes, so the check has to look at both ends: -1 and 256 both overflow.
HRESULT VarUI1FromI4(LONG v, BYTE* pOut) {
    return checked(pOut, [&] { return narrow<BYTE>(v, pOut); });
}
HRESULT VarUI1FromUI4(ULONG v, BYTE* pOut) {
    return checked(pOut, [&] { return narrow<BYTE>(v, pOut); });
}
HRESULT VarUI1FromI8(LONGLONG v, BYTE* pOut) {
    return checked(pOut, [&] { return narrow<BYTE>(v, pOut); });
}
HRESULT VarUI1FromUI8(ULONGLONG v, BYTE* pOut) {
    return checked(pOut, [&] { return narrow<BYTE>(v, pOut); });
}
HRESULT VarUI1FromR4(FLOAT v, BYTE* pOut) {
    return checked(pOut, [&] { return fromDouble(static_cast<double>(v), pOut); });
}
HRESULT VarUI1FromR8(DOUBLE v, BYTE* pOut) {
    return checked(pOut, [&] { return fromDouble(v, pOut); });
}
HRESULT VarUI1FromDate(DATE v, BYTE* pOut) {
    return checked(pOut, [&] { return fromDouble(v, pOut); });
}
HRESULT VarUI1FromCy(CY v, BYTE* pOut) {
    return checked(pOut, [&] { return integerFromCy(v, pOut); });
}
HRESULT VarUI1FromDec(const DECIMAL* pdecIn, BYTE* pOut) {
    return checked(pdecIn, pOut, [&] { return integerFromDecimal(*pdecIn, pOut); });
}
// The cast wraps on purpose of the type: VARIANT_TRUE, -1, becomes 255 with S_OK. Sending it
// through narrow would make True an overflow in the unsigned targets.
HRESULT VarUI1FromBool(VARIANT_BOOL v, BYTE* pOut) {
    return store(pOut, static_cast<BYTE>(v));
}

// ---- to I2

HRESULT VarI2FromI1(CHAR v, SHORT* pOut) {
    // A SHORT holds every CHAR, so the range check cannot fail here; a null pOut is the only
    // error.
    return checked(pOut, [&] { return narrow<SHORT>(v, pOut); });
}
HRESULT VarI2FromUI1(BYTE v, SHORT* pOut) {
    return checked(pOut, [&] { return narrow<SHORT>(v, pOut); });
}
// 40000 is above 32767 and overflows; its bits are not reused as -25536.
HRESULT VarI2FromUI2(USHORT v, SHORT* pOut) {
    return checked(pOut, [&] { return narrow<SHORT>(v, pOut); });
}
HRESULT VarI2FromI4(LONG v, SHORT* pOut) {
    return checked(pOut, [&] { return narrow<SHORT>(v, pOut); });
}
HRESULT VarI2FromUI4(ULONG v, SHORT* pOut) {
    return checked(pOut, [&] { return narrow<SHORT>(v, pOut); });
}
HRESULT VarI2FromI8(LONGLONG v, SHORT* pOut) {
    return checked(pOut, [&] { return narrow<SHORT>(v, pOut); });
}
HRESULT VarI2FromUI8(ULONGLONG v, SHORT* pOut) {
    return checked(pOut, [&] { return narrow<SHORT>(v, pOut); });
}
HRESULT VarI2FromR4(FLOAT v, SHORT* pOut) {
    return checked(pOut, [&] { return fromDouble(static_cast<double>(v), pOut); });
}
HRESULT VarI2FromR8(DOUBLE v, SHORT* pOut) {
    return checked(pOut, [&] { return fromDouble(v, pOut); });
}
HRESULT VarI2FromDate(DATE v, SHORT* pOut) {
    return checked(pOut, [&] { return fromDouble(v, pOut); });
}
HRESULT VarI2FromCy(CY v, SHORT* pOut) {
    return checked(pOut, [&] { return integerFromCy(v, pOut); });
}
HRESULT VarI2FromDec(const DECIMAL* pdecIn, SHORT* pOut) {
    return checked(pdecIn, pOut, [&] { return integerFromDecimal(*pdecIn, pOut); });
}
// VARIANT_BOOL is itself a 16-bit signed integer, so the value passes through unchanged, even one
// that is neither 0 nor -1.
HRESULT VarI2FromBool(VARIANT_BOOL v, SHORT* pOut) {
    return store(pOut, static_cast<SHORT>(v));
}

// ---- to UI2

HRESULT VarUI2FromI1(CHAR v, USHORT* pOut) {
    // The target is wider, yet this can still fail: -1 has no unsigned counterpart and overflows.
    return checked(pOut, [&] { return narrow<USHORT>(v, pOut); });
}
HRESULT VarUI2FromUI1(BYTE v, USHORT* pOut) {
    return checked(pOut, [&] { return narrow<USHORT>(v, pOut); });
}
// Of the SHORT values only 0 to 32767 pass; -1 does not become 65535.
HRESULT VarUI2FromI2(SHORT v, USHORT* pOut) {
    return checked(pOut, [&] { return narrow<USHORT>(v, pOut); });
}
HRESULT VarUI2FromI4(LONG v, USHORT* pOut) {
    return checked(pOut, [&] { return narrow<USHORT>(v, pOut); });
}
HRESULT VarUI2FromUI4(ULONG v, USHORT* pOut) {
    return checked(pOut, [&] { return narrow<USHORT>(v, pOut); });
}
HRESULT VarUI2FromI8(LONGLONG v, USHORT* pOut) {
    return checked(pOut, [&] { return narrow<USHORT>(v, pOut); });
}
HRESULT VarUI2FromUI8(ULONGLONG v, USHORT* pOut) {
    return checked(pOut, [&] { return narrow<USHORT>(v, pOut); });
}
HRESULT VarUI2FromR4(FLOAT v, USHORT* pOut) {
    return checked(pOut, [&] { return fromDouble(static_cast<double>(v), pOut); });
}
HRESULT VarUI2FromR8(DOUBLE v, USHORT* pOut) {
    return checked(pOut, [&] { return fromDouble(v, pOut); });
}
HRESULT VarUI2FromDate(DATE v, USHORT* pOut) {
    return checked(pOut, [&] { return fromDouble(v, pOut); });
}
HRESULT VarUI2FromCy(CY v, USHORT* pOut) {
    return checked(pOut, [&] { return integerFromCy(v, pOut); });
}
HRESULT VarUI2FromDec(const DECIMAL* pdecIn, USHORT* pOut) {
    return checked(pdecIn, pOut, [&] { return integerFromDecimal(*pdecIn, pOut); });
}
// VARIANT_TRUE wraps to 65535 here, all 16 bits set.
HRESULT VarUI2FromBool(VARIANT_BOOL v, USHORT* pOut) {
    return store(pOut, static_cast<USHORT>(v));
}

// ---- to I4

HRESULT VarI4FromI1(CHAR v, LONG* pOut) {
    // The sources of 8 and 16 bits, signed or not, all fit in a LONG, so range failures start with
    // ULONG and the 64-bit types.
    return checked(pOut, [&] { return narrow<LONG>(v, pOut); });
}
HRESULT VarI4FromUI1(BYTE v, LONG* pOut) {
    return checked(pOut, [&] { return narrow<LONG>(v, pOut); });
}
HRESULT VarI4FromI2(SHORT v, LONG* pOut) {
    return checked(pOut, [&] { return narrow<LONG>(v, pOut); });
}
HRESULT VarI4FromUI2(USHORT v, LONG* pOut) {
    return checked(pOut, [&] { return narrow<LONG>(v, pOut); });
}
// 4294967295 overflows and does not come out as -1.
HRESULT VarI4FromUI4(ULONG v, LONG* pOut) {
    return checked(pOut, [&] { return narrow<LONG>(v, pOut); });
}
HRESULT VarI4FromI8(LONGLONG v, LONG* pOut) {
    return checked(pOut, [&] { return narrow<LONG>(v, pOut); });
}
HRESULT VarI4FromUI8(ULONGLONG v, LONG* pOut) {
    return checked(pOut, [&] { return narrow<LONG>(v, pOut); });
}
// The upper limit 2147483647 has no exact float. The largest float that fits is 2147483520, and
// the next one, 2147483648, is already out of range.
HRESULT VarI4FromR4(FLOAT v, LONG* pOut) {
    return checked(pOut, [&] { return fromDouble(static_cast<double>(v), pOut); });
}
HRESULT VarI4FromR8(DOUBLE v, LONG* pOut) {
    return checked(pOut, [&] { return fromDouble(v, pOut); });
}
HRESULT VarI4FromDate(DATE v, LONG* pOut) {
    return checked(pOut, [&] { return fromDouble(v, pOut); });
}
HRESULT VarI4FromCy(CY v, LONG* pOut) {
    return checked(pOut, [&] { return integerFromCy(v, pOut); });
}
// A DECIMAL can hold 29 digits, far more than a LONG, so this conversion can overflow as well as
// round.
HRESULT VarI4FromDec(const DECIMAL* pdecIn, LONG* pOut) {
    return checked(pdecIn, pOut, [&] { return integerFromDecimal(*pdecIn, pOut); });
}
HRESULT VarI4FromBool(VARIANT_BOOL v, LONG* pOut) {
    return store(pOut, static_cast<LONG>(v));
}

// ---- to UI4

HRESULT VarUI4FromI1(CHAR v, ULONG* pOut) {
    return checked(pOut, [&] { return narrow<ULONG>(v, pOut); });
}
HRESULT VarUI4FromUI1(BYTE v, ULONG* pOut) {
    return checked(pOut, [&] { return narrow<ULONG>(v, pOut); });
}
HRESULT VarUI4FromI2(SHORT v, ULONG* pOut) {
    return checked(pOut, [&] { return narrow<ULONG>(v, pOut); });
}
HRESULT VarUI4FromUI2(USHORT v, ULONG* pOut) {
    return checked(pOut, [&] { return narrow<ULONG>(v, pOut); });
}
// Half of the LONG range is negative and overflows; 0 to 2147483647 passes unchanged.
HRESULT VarUI4FromI4(LONG v, ULONG* pOut) {
    return checked(pOut, [&] { return narrow<ULONG>(v, pOut); });
}
HRESULT VarUI4FromI8(LONGLONG v, ULONG* pOut) {
    return checked(pOut, [&] { return narrow<ULONG>(v, pOut); });
}
HRESULT VarUI4FromUI8(ULONGLONG v, ULONG* pOut) {
    return checked(pOut, [&] { return narrow<ULONG>(v, pOut); });
}
HRESULT VarUI4FromR4(FLOAT v, ULONG* pOut) {
    return checked(pOut, [&] { return fromDouble(static_cast<double>(v), pOut); });
}
HRESULT VarUI4FromR8(DOUBLE v, ULONG* pOut) {
    return checked(pOut, [&] { return fromDouble(v, pOut); });
}
HRESULT VarUI4FromDate(DATE v, ULONG* pOut) {
    return checked(pOut, [&] { return fromDouble(v, pOut); });
}
HRESULT VarUI4FromCy(CY v, ULONG* pOut) {
    return checked(pOut, [&] { return integerFromCy(v, pOut); });
}
HRESULT VarUI4FromDec(const DECIMAL* pdecIn, ULONG* pOut) {
    return checked(pdecIn, pOut, [&] { return integerFromDecimal(*pdecIn, pOut); });
}
// VARIANT_TRUE becomes 4294967295, because the -1 is sign-extended to 32 bits before it wraps.
HRESULT VarUI4FromBool(VARIANT_BOOL v, ULONG* pOut) {
    return store(pOut, static_cast<ULONG>(v));
}

// ---- to I8

HRESULT VarI8FromI1(CHAR v, LONGLONG* pOut) {
    return checked(pOut, [&] { return narrow<LONGLONG>(v, pOut); });
}
HRESULT VarI8FromUI1(BYTE v, LONGLONG* pOut) {
    return checked(pOut, [&] { return narrow<LONGLONG>(v, pOut); });
}
HRESULT VarI8FromI2(SHORT v, LONGLONG* pOut) {
    return checked(pOut, [&] { return narrow<LONGLONG>(v, pOut); });
}
HRESULT VarI8FromUI2(USHORT v, LONGLONG* pOut) {
    return checked(pOut, [&] { return narrow<LONGLONG>(v, pOut); });
}
HRESULT VarI8FromI4(LONG v, LONGLONG* pOut) {
    return checked(pOut, [&] { return narrow<LONGLONG>(v, pOut); });
}
// Every ULONG fits in a LONGLONG, so the check cannot fail, unlike the one for ULONGLONG below.
HRESULT VarI8FromUI4(ULONG v, LONGLONG* pOut) {
    return checked(pOut, [&] { return narrow<LONGLONG>(v, pOut); });
}
// 9223372036854775808 is one past the largest LONGLONG and overflows; it does not turn negative.
HRESULT VarI8FromUI8(ULONGLONG v, LONGLONG* pOut) {
    return checked(pOut, [&] { return narrow<LONGLONG>(v, pOut); });
}
HRESULT VarI8FromR4(FLOAT v, LONGLONG* pOut) {
    return checked(pOut, [&] { return fromDouble(static_cast<double>(v), pOut); });
}
// The largest LONGLONG has no exact double. The largest double that fits is 9223372036854774784,
// and the next one is 2 to the power 63, which is out of range.
HRESULT VarI8FromR8(DOUBLE v, LONGLONG* pOut) {
    return checked(pOut, [&] { return fromDouble(v, pOut); });
}
HRESULT VarI8FromDate(DATE v, LONGLONG* pOut) {
    return checked(pOut, [&] { return fromDouble(v, pOut); });
}
// The value range of a CY is its int64 divided by 10000, so its whole part fits easily; only the
// fraction needs care.
HRESULT VarI8FromCy(CY v, LONGLONG* pOut) {
    return checked(pOut, [&] { return integerFromCy(v, pOut); });
}
HRESULT VarI8FromDec(const DECIMAL* pdecIn, LONGLONG* pOut) {
    return checked(pdecIn, pOut, [&] { return integerFromDecimal(*pdecIn, pOut); });
}
HRESULT VarI8FromBool(VARIANT_BOOL v, LONGLONG* pOut) {
    return store(pOut, static_cast<LONGLONG>(v));
}

// ---- to UI8

HRESULT VarUI8FromI1(CHAR v, ULONGLONG* pOut) {
    // Even the widest unsigned target refuses a negative source: -1 overflows and does not become
    // 18446744073709551615.
    return checked(pOut, [&] { return narrow<ULONGLONG>(v, pOut); });
}
HRESULT VarUI8FromUI1(BYTE v, ULONGLONG* pOut) {
    return checked(pOut, [&] { return narrow<ULONGLONG>(v, pOut); });
}
HRESULT VarUI8FromI2(SHORT v, ULONGLONG* pOut) {
    return checked(pOut, [&] { return narrow<ULONGLONG>(v, pOut); });
}
HRESULT VarUI8FromUI2(USHORT v, ULONGLONG* pOut) {
    return checked(pOut, [&] { return narrow<ULONGLONG>(v, pOut); });
}
HRESULT VarUI8FromI4(LONG v, ULONGLONG* pOut) {
    return checked(pOut, [&] { return narrow<ULONGLONG>(v, pOut); });
}
HRESULT VarUI8FromUI4(ULONG v, ULONGLONG* pOut) {
    return checked(pOut, [&] { return narrow<ULONGLONG>(v, pOut); });
}
HRESULT VarUI8FromI8(LONGLONG v, ULONGLONG* pOut) {
    return checked(pOut, [&] { return narrow<ULONGLONG>(v, pOut); });
}
HRESULT VarUI8FromR4(FLOAT v, ULONGLONG* pOut) {
    return checked(pOut, [&] { return fromDouble(static_cast<double>(v), pOut); });
}
// The largest double that fits is 18446744073709549568; the next is 2 to the power 64, one past
// the largest ULONGLONG.
HRESULT VarUI8FromR8(DOUBLE v, ULONGLONG* pOut) {
    return checked(pOut, [&] { return fromDouble(v, pOut); });
}
HRESULT VarUI8FromDate(DATE v, ULONGLONG* pOut) {
    return checked(pOut, [&] { return fromDouble(v, pOut); });
}
// A CY is too small to exceed the upper limit, so only a negative amount can be out of range.
HRESULT VarUI8FromCy(CY v, ULONGLONG* pOut) {
    return checked(pOut, [&] { return integerFromCy(v, pOut); });
}
HRESULT VarUI8FromDec(const DECIMAL* pdecIn, ULONGLONG* pOut) {
    return checked(pdecIn, pOut, [&] { return integerFromDecimal(*pdecIn, pOut); });
}
HRESULT VarUI8FromBool(VARIANT_BOOL v, ULONGLONG* pOut) {
    return store(pOut, static_cast<ULONGLONG>(v));
}

// ---- to R4

HRESULT VarR4FromI1(CHAR v, FLOAT* pOut) {
    // A float has 24 significant bits, so integers of 8 and 16 bits convert exactly.
    return store(pOut, floatFromInteger<float>(v));
}
HRESULT VarR4FromUI1(BYTE v, FLOAT* pOut) {
    return store(pOut, floatFromInteger<float>(v));
}
HRESULT VarR4FromI2(SHORT v, FLOAT* pOut) {
    return store(pOut, floatFromInteger<float>(v));
}
HRESULT VarR4FromUI2(USHORT v, FLOAT* pOut) {
    return store(pOut, floatFromInteger<float>(v));
}
// From 32 bits on, digits can be lost without an error: 16777217 has no exact float, and the call
// still returns S_OK.
HRESULT VarR4FromI4(LONG v, FLOAT* pOut) {
    return store(pOut, floatFromInteger<float>(v));
}
HRESULT VarR4FromUI4(ULONG v, FLOAT* pOut) {
    return store(pOut, floatFromInteger<float>(v));
}
HRESULT VarR4FromI8(LONGLONG v, FLOAT* pOut) {
    return store(pOut, floatFromInteger<float>(v));
}
// The largest ULONGLONG is about 1.8e19 and a float reaches about 3.4e38, so precision can be lost
// but the range cannot be exceeded; store is enough.
HRESULT VarR4FromUI8(ULONGLONG v, FLOAT* pOut) {
    return store(pOut, floatFromInteger<float>(v));
}
// A double can lie beyond the float range, 1e39 for example, so this one passes on the helper's
// HRESULT instead of casting.
HRESULT VarR4FromR8(DOUBLE v, FLOAT* pOut) {
    return checked(pOut, [&] { return floatFromDouble(v, pOut); });
}
HRESULT VarR4FromDate(DATE v, FLOAT* pOut) {
    return checked(pOut, [&] { return floatFromDouble(v, pOut); });
}
// The largest CY is about 9.2e14, well inside the float range, so the cast from double needs no
// check.
HRESULT VarR4FromCy(CY v, FLOAT* pOut) {
    return store(pOut, static_cast<FLOAT>(doubleFromCy(v)));
}
// The largest DECIMAL is about 7.9e28, so this too fits a float without a range check. The lambda
// is there for the dereference, not for an overflow.
HRESULT VarR4FromDec(const DECIMAL* pdecIn, FLOAT* pOut) {
    return checked(pdecIn, pOut,
                   [&] { return store(pOut, static_cast<FLOAT>(doubleFromDecimal(*pdecIn))); });
}
HRESULT VarR4FromBool(VARIANT_BOOL v, FLOAT* pOut) {
    return store(pOut, static_cast<FLOAT>(v));
}

// ---- to R8

HRESULT VarR8FromI1(CHAR v, DOUBLE* pOut) {
    // A double has 53 significant bits, so integers of up to 32 bits are exact here.
    return store(pOut, floatFromInteger<double>(v));
}
HRESULT VarR8FromUI1(BYTE v, DOUBLE* pOut) {
    return store(pOut, floatFromInteger<double>(v));
}
HRESULT VarR8FromI2(SHORT v, DOUBLE* pOut) {
    return store(pOut, floatFromInteger<double>(v));
}
HRESULT VarR8FromUI2(USHORT v, DOUBLE* pOut) {
    return store(pOut, floatFromInteger<double>(v));
}
HRESULT VarR8FromI4(LONG v, DOUBLE* pOut) {
    return store(pOut, floatFromInteger<double>(v));
}
HRESULT VarR8FromUI4(ULONG v, DOUBLE* pOut) {
    return store(pOut, floatFromInteger<double>(v));
}
// Above 2 to the power 53 not every integer has a double: 9007199254740993 cannot be held exactly,
// and no error reports the loss.
HRESULT VarR8FromI8(LONGLONG v, DOUBLE* pOut) {
    return store(pOut, floatFromInteger<double>(v));
}
HRESULT VarR8FromUI8(ULONGLONG v, DOUBLE* pOut) {
    return store(pOut, floatFromInteger<double>(v));
}
// The value is kept exactly, not its short decimal form: 0.1f shows up as about 0.10000000149.
HRESULT VarR8FromR4(FLOAT v, DOUBLE* pOut) {
    return store(pOut, static_cast<DOUBLE>(v));
}
// DATE and DOUBLE are the same type underneath, so the day count is copied as it stands.
HRESULT VarR8FromDate(DATE v, DOUBLE* pOut) {
    return store(pOut, v);
}
HRESULT VarR8FromCy(CY v, DOUBLE* pOut) {
    return store(pOut, doubleFromCy(v));
}
HRESULT VarR8FromDec(const DECIMAL* pdecIn, DOUBLE* pOut) {
    return checked(pdecIn, pOut, [&] { return store(pOut, doubleFromDecimal(*pdecIn)); });
}
HRESULT VarR8FromBool(VARIANT_BOOL v, DOUBLE* pOut) {
    return store(pOut, static_cast<DOUBLE>(v));
}

// ---- to Date

HRESULT VarDateFromI1(CHAR v, DATE* pOut) {
    // The integer is a count of whole days from 30 December 1899, so 1 is 31 December 1899 at
    // midnight.
    return checked(pOut, [&] { return dateFromInteger(v, pOut); });
}
HRESULT VarDateFromUI1(BYTE v, DATE* pOut) {
    return checked(pOut, [&] { return dateFromInteger(v, pOut); });
}
HRESULT VarDateFromI2(SHORT v, DATE* pOut) {
    return checked(pOut, [&] { return dateFromInteger(v, pOut); });
}
HRESULT VarDateFromUI2(USHORT v, DATE* pOut) {
    return checked(pOut, [&] { return dateFromInteger(v, pOut); });
}
// Day 2958465 is 31 December 9999, and a LONG goes far beyond it, so the result of the helper has
// to be passed on.
HRESULT VarDateFromI4(LONG v, DATE* pOut) {
    return checked(pOut, [&] { return dateFromInteger(v, pOut); });
}
HRESULT VarDateFromUI4(ULONG v, DATE* pOut) {
    return checked(pOut, [&] { return dateFromInteger(v, pOut); });
}
HRESULT VarDateFromI8(LONGLONG v, DATE* pOut) {
    return checked(pOut, [&] { return dateFromInteger(v, pOut); });
}
HRESULT VarDateFromUI8(ULONGLONG v, DATE* pOut) {
    return checked(pOut, [&] { return dateFromInteger(v, pOut); });
}
// The widening is exact and there is no failure path except a null pOut, whereas the DOUBLE
// version returns the HRESULT of its helper.
HRESULT VarDateFromR4(FLOAT v, DATE* pOut) {
    return store(pOut, static_cast<DATE>(v));
}
HRESULT VarDateFromR8(DOUBLE v, DATE* pOut) {
    return checked(pOut, [&] { return dateFromDouble(v, pOut); });
}
HRESULT VarDateFromCy(CY v, DATE* pOut) {
    return store(pOut, doubleFromCy(v));
}
HRESULT VarDateFromDec(const DECIMAL* pdecIn, DATE* pOut) {
    return checked(pdecIn, pOut, [&] { return store(pOut, doubleFromDecimal(*pdecIn)); });
}
// VARIANT_TRUE becomes -1.0, the day before the zero date: 29 December 1899.
HRESULT VarDateFromBool(VARIANT_BOOL v, DATE* pOut) {
    return store(pOut, static_cast<DATE>(v));
}

// ---- to Cy

HRESULT VarCyFromI1(CHAR v, CY* pOut) {
    // One unit is 10000 in the int64 of a CY, so 5 is held as 50000. Sources of up to 32 bits
    // cannot overflow that.
    return checked(pOut, [&] { return cyFromInteger(v, pOut); });
}
HRESULT VarCyFromUI1(BYTE v, CY* pOut) {
    return checked(pOut, [&] { return cyFromInteger(v, pOut); });
}
HRESULT VarCyFromI2(SHORT v, CY* pOut) {
    return checked(pOut, [&] { return cyFromInteger(v, pOut); });
}
HRESULT VarCyFromUI2(USHORT v, CY* pOut) {
    return checked(pOut, [&] { return cyFromInteger(v, pOut); });
}
HRESULT VarCyFromI4(LONG v, CY* pOut) {
    return checked(pOut, [&] { return cyFromInteger(v, pOut); });
}
HRESULT VarCyFromUI4(ULONG v, CY* pOut) {
    return checked(pOut, [&] { return cyFromInteger(v, pOut); });
}
// Scaling by 10000 leaves room for whole amounts up to 922337203685477 only, so many LONGLONG
// values overflow.
HRESULT VarCyFromI8(LONGLONG v, CY* pOut) {
    return checked(pOut, [&] { return cyFromInteger(v, pOut); });
}
HRESULT VarCyFromUI8(ULONGLONG v, CY* pOut) {
    return checked(pOut, [&] { return cyFromInteger(v, pOut); });
}
HRESULT VarCyFromR4(FLOAT v, CY* pOut) {
    return checked(pOut, [&] { return cyFromDouble(static_cast<double>(v), pOut); });
}
HRESULT VarCyFromR8(DOUBLE v, CY* pOut) {
    return checked(pOut, [&] { return cyFromDouble(v, pOut); });
}
HRESULT VarCyFromDate(DATE v, CY* pOut) {
    return checked(pOut, [&] { return cyFromDouble(v, pOut); });
}
// A DECIMAL carries up to 28 decimal places and a CY four, so digits can be rounded away, and a
// large DECIMAL can exceed the CY range.
HRESULT VarCyFromDec(const DECIMAL* pdecIn, CY* pOut) {
    return checked(pdecIn, pOut, [&] { return cyFromDecimal(*pdecIn, pOut); });
}
// True is the amount -1, held as -10000, since the -1 is scaled like any other integer.
HRESULT VarCyFromBool(VARIANT_BOOL v, CY* pOut) {
    return checked(pOut, [&] { return cyFromInteger(v, pOut); });
}

// ---- to Dec

HRESULT VarDecFromI1(CHAR v, DECIMAL* pOut) {
    // A DECIMAL has a 96-bit magnitude and a separate sign, so every integer of up to 64 bits fits
    // and filled is the right guard.
    return filled(pOut, [&] { decimalFromInteger(v, pOut); });
}
HRESULT VarDecFromUI1(BYTE v, DECIMAL* pOut) {
    return filled(pOut, [&] { decimalFromInteger(v, pOut); });
}
HRESULT VarDecFromI2(SHORT v, DECIMAL* pOut) {
    return filled(pOut, [&] { decimalFromInteger(v, pOut); });
}
HRESULT VarDecFromUI2(USHORT v, DECIMAL* pOut) {
    return filled(pOut, [&] { decimalFromInteger(v, pOut); });
}
HRESULT VarDecFromI4(LONG v, DECIMAL* pOut) {
    return filled(pOut, [&] { decimalFromInteger(v, pOut); });
}
HRESULT VarDecFromUI4(ULONG v, DECIMAL* pOut) {
    return filled(pOut, [&] { decimalFromInteger(v, pOut); });
}
HRESULT VarDecFromI8(LONGLONG v, DECIMAL* pOut) {
    return filled(pOut, [&] { decimalFromInteger(v, pOut); });
}
HRESULT VarDecFromUI8(ULONGLONG v, DECIMAL* pOut) {
    return filled(pOut, [&] { decimalFromInteger(v, pOut); });
}
// The float is not widened first, unlike in the other targets: as a double, 0.1f has further
// digits, 0.10000000149, that would then look significant in a DECIMAL.
HRESULT VarDecFromR4(FLOAT v, DECIMAL* pOut) {
    return checked(pOut, [&] { return decimalFromFloat(v, pOut); });
}
// A double can be far larger than the 7.9e28 a DECIMAL holds, so this conversion can fail and uses
// checked.
HRESULT VarDecFromR8(DOUBLE v, DECIMAL* pOut) {
    return checked(pOut, [&] { return decimalFromDouble(v, pOut); });
}
HRESULT VarDecFromDate(DATE v, DECIMAL* pOut) {
    return checked(pOut, [&] { return decimalFromDouble(v, pOut); });
}
// The int64 of a CY fits the 96-bit magnitude and four decimal places are within the DECIMAL
// scale, so nothing is rounded or refused.
HRESULT VarDecFromCy(CY v, DECIMAL* pOut) {
    return filled(pOut, [&] { decimalFromCy(v, pOut); });
}
HRESULT VarDecFromBool(VARIANT_BOOL v, DECIMAL* pOut) {
    return filled(pOut, [&] { decimalFromInteger(v, pOut); });
}

// ---- to Bool

HRESULT VarBoolFromI1(CHAR v, VARIANT_BOOL* pOut) {
    // The value is compared with zero, not cast, so 2 or 256 count as true in every integer
    // version.
    return store(pOut, boolFrom(v != 0));
}
HRESULT VarBoolFromUI1(BYTE v, VARIANT_BOOL* pOut) {
    return store(pOut, boolFrom(v != 0));
}
HRESULT VarBoolFromI2(SHORT v, VARIANT_BOOL* pOut) {
    return store(pOut, boolFrom(v != 0));
}
HRESULT VarBoolFromUI2(USHORT v, VARIANT_BOOL* pOut) {
    return store(pOut, boolFrom(v != 0));
}
HRESULT VarBoolFromI4(LONG v, VARIANT_BOOL* pOut) {
    return store(pOut, boolFrom(v != 0));
}
HRESULT VarBoolFromUI4(ULONG v, VARIANT_BOOL* pOut) {
    return store(pOut, boolFrom(v != 0));
}
HRESULT VarBoolFromI8(LONGLONG v, VARIANT_BOOL* pOut) {
    return store(pOut, boolFrom(v != 0));
}
HRESULT VarBoolFromUI8(ULONGLONG v, VARIANT_BOOL* pOut) {
    return store(pOut, boolFrom(v != 0));
}
// No rounding comes first, so 0.25 is true here although it converts to the integer 0. Negative
// zero is false and NaN is true, as the comparison defines.
HRESULT VarBoolFromR4(FLOAT v, VARIANT_BOOL* pOut) {
    return store(pOut, boolFrom(v != 0.0f));
}
HRESULT VarBoolFromR8(DOUBLE v, VARIANT_BOOL* pOut) {
    return store(pOut, boolFrom(v != 0.0));
}
// Only the exact value 0.0, midnight on 30 December 1899, is false.
HRESULT VarBoolFromDate(DATE v, VARIANT_BOOL* pOut) {
    return store(pOut, boolFrom(v != 0.0));
}
// Testing the raw int64 keeps the smallest amounts: 0.0001 is held as 1 and is true.
HRESULT VarBoolFromCy(CY v, VARIANT_BOOL* pOut) {
    return store(pOut, boolFrom(v.int64 != 0));
}
// A DECIMAL zero can carry a scale or a sign, as in 0.00, so the test is left to a helper instead
// of comparing whole structures.
HRESULT VarBoolFromDec(const DECIMAL* pdecIn, VARIANT_BOOL* pOut) {
    return checked(pdecIn, pOut, [&] { return store(pOut, boolFrom(!decimalIsZero(*pdecIn))); });
}

}  // extern "C"
