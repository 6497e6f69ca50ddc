// Currency (CY: a 64-bit count of ten-thousandths) and DECIMAL (a 96-bit integer
// with a sign and a power-of-ten scale of 0 to 28): the exact arithmetic the
// platform's conversions to and from them use.
#pragma once

#include "coercion_numeric.h"

namespace qf::coercion {

inline constexpr LONGLONG kCyUnits = 10000;

// ---- CY ----------------------------------------------------------------------------------

// An exact integer as currency; refused when it does not fit.
inline HRESULT cyFromInteger(i128 v, CY* out) noexcept {
    const i128 units = v * kCyUnits;
    if (units < INT64_MIN || units > INT64_MAX) return DISP_E_OVERFLOW;
    out->int64 = static_cast<LONGLONG>(units);
    return S_OK;
}

// A double as currency: the exact product with 10000, rounded to nearest (ties to
// even); refused when the result does not fit, and for infinities and NaN.
HRESULT cyFromDouble(double d, CY* out) noexcept;

inline double doubleFromCy(CY c) noexcept {
    return static_cast<double>(c.int64) / 10000.0;
}

// Currency into an integer type: rounded to nearest, ties to even, then range checked.
template <class T>
inline HRESULT integerFromCy(CY c, T* out) noexcept {
    i128 q = c.int64 / kCyUnits;
    const LONGLONG r = c.int64 % kCyUnits;
    const LONGLONG half = kCyUnits / 2;
    if (r > half || (r == half && (q & 1))) ++q;
    if (r < -half || (r == -half && (q & 1))) --q;
    return narrow(q, out);
}

// ---- DECIMAL ---------------------------------------------------------------------------

inline constexpr int kDecimalMaxScale = 28;

inline u128 decimalMantissa(const DECIMAL& d) noexcept {
    return (static_cast<u128>(d.Hi32) << 64) | d.Lo64;
}
inline bool decimalNegative(const DECIMAL& d) noexcept {
    return (d.sign & DECIMAL_NEG) != 0;
}
inline bool decimalIsZero(const DECIMAL& d) noexcept {
    return d.Hi32 == 0 && d.Lo64 == 0;
}

// Fills a DECIMAL; the mantissa must fit in 96 bits.
inline void setDecimal(DECIMAL* out, u128 mantissa, int scale, bool negative) noexcept {
    out->wReserved = 0;
    out->scale = static_cast<BYTE>(scale);
    out->sign = negative ? DECIMAL_NEG : 0;
    out->Hi32 = static_cast<ULONG>(mantissa >> 64);
    out->Lo64 = static_cast<ULONGLONG>(mantissa);
}

inline void decimalFromInteger(i128 v, DECIMAL* out) noexcept {
    setDecimal(out, v < 0 ? static_cast<u128>(-v) : static_cast<u128>(v), 0, v < 0);
}

inline void decimalFromCy(CY c, DECIMAL* out) noexcept {
    decimalFromInteger(c.int64, out);
    out->scale = 4;
}

// A DECIMAL as a double, the way the platform computes it: the low 64 bits and the
// high 32 bits each divided by the power of ten, and the high part scaled back.
double doubleFromDecimal(const DECIMAL& d) noexcept;

// A DECIMAL as currency: rounded to four places, ties to even, in exact arithmetic
// (a detour through a double would move values near the currency limit by up to an
// eighth); refused when the result does not fit.
HRESULT cyFromDecimal(const DECIMAL& d, CY* out) noexcept;

// A double or a float as a DECIMAL. The fraction keeps no more digits than the
// source type carries; refused when the value does not fit in 96 bits.
HRESULT decimalFromDouble(double d, DECIMAL* out) noexcept;
HRESULT decimalFromFloat(float f, DECIMAL* out) noexcept;

// A DECIMAL's value rounded to an integer, ties to even, in exact arithmetic: a
// double would misplace the top of the 64-bit range and the ties of long fractions
// (32767.4999999999999999999 is 32767, not an overflow).
i128 decimalRoundedToInteger(const DECIMAL& d) noexcept;

// A DECIMAL into an integer type, refused when the rounded value does not fit.
template <class T>
inline HRESULT integerFromDecimal(const DECIMAL& d, T* out) noexcept {
    return narrow(decimalRoundedToInteger(d), out);
}

}  // namespace qf::coercion
