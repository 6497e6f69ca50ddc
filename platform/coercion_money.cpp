#include "coercion_money.h"

#include <cstring>

namespace qf::coercion {

namespace {

// A finite, nonzero double as m * 2^e with an integer m below 2^53 (or 2^24 for a
// float's bits), the sign apart.
struct Binary {
    ULONGLONG m;
    int e;
    bool negative;
};

Binary decompose(double d) noexcept {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    ULONGLONG m = bits & ((ULONGLONG{1} << 52) - 1);
    if (biased != 0) m |= ULONGLONG{1} << 52;
    return {m, (biased != 0 ? biased : 1) - 1075, (bits >> 63) != 0};
}

constexpr u128 kDecimalLimit = u128{1} << 96;

u128 powerOf(unsigned base, int n) noexcept {
    u128 p = 1;
    while (n-- > 0) p *= base;
    return p;
}

// m / 10^k, rounded to nearest with ties to even. A mantissa below 2^96 is less
// than half of 10^30, so every larger power gives zero.
u128 dividedByPowerOfTen(u128 m, int k) noexcept {
    if (k > 29) return 0;
    const u128 p = powerOf(10, k);
    u128 q = m / p;
    const u128 twice = 2 * (m % p);
    if (twice > p || (twice == p && (q & 1) != 0)) ++q;
    return q;
}

// m * 2^e * 10^j, rounded to an integer the way the platform reaches it: by
// dividing the exact value by ten one digit at a time, halves up at each step.
// Stepwise rounding of a fraction F rounds up exactly when F > 4/9 (the digits
// 4...45 and above carry upward). Requires j <= 29 and e + j < 0.
u128 scaledStepwise(ULONGLONG m, int e, int j) noexcept {
    const u128 p = static_cast<u128>(m) * powerOf(5, j);  // below 2^118
    const int shift = -(e + j);
    if (shift >= 120) return 0;  // the fraction is below 2^-2, so below 4/9
    const u128 whole = p >> shift;
    const u128 rest = p & ((u128{1} << shift) - 1);
    return whole + ((9 * rest > (u128{4} << shift)) ? 1 : 0);
}

// The platform's conversion of a binary floating-point value into a DECIMAL, for a
// source type whose significand has `digitsBits` bits: the exact decimal value,
// shortened one digit at a time while the scale exceeds 28 or the mantissa has
// more bits than the source carries, then without trailing zeros.
HRESULT decimalFromBinary(double d, int digitsBits, DECIMAL* out) noexcept {
    if (!std::isfinite(d)) return DISP_E_OVERFLOW;
    if (d == 0.0) {
        setDecimal(out, 0, 0, false);
        return S_OK;
    }
    const Binary b = decompose(d);
    if (b.e >= 0) {
        // An integer: exact, or refused beyond 96 bits. The platform shortens 2^96
        // by a digit and scales it back, which lands just below the limit.
        if (b.e > 44 || (static_cast<u128>(b.m) << b.e) > kDecimalLimit) return DISP_E_OVERFLOW;
        u128 v = static_cast<u128>(b.m) << b.e;
        if (v == kDecimalLimit) v = v / 10 * 10;
        setDecimal(out, v, 0, b.negative);
        return S_OK;
    }
    const u128 limit = u128{1} << digitsBits;
    const int exactScale = -b.e;
    // Below one unit of the 29th place (N < 10 there), the platform gives up: -0 or 0.
    if (exactScale > kDecimalMaxScale) {
        const int j = kDecimalMaxScale + 1;
        const u128 n29 =
            exactScale == j ? static_cast<u128>(b.m) * powerOf(5, j) : scaledStepwise(b.m, b.e, j);
        if (n29 < 10) {
            setDecimal(out, 0, 0, b.negative);
            return S_OK;
        }
    }
    int scale = exactScale < kDecimalMaxScale ? exactScale : kDecimalMaxScale;
    u128 n = 0;
    for (;; --scale) {
        n = scale == exactScale ? static_cast<u128>(b.m) * powerOf(5, scale)
                                : scaledStepwise(b.m, b.e, scale);
        if (n < limit || scale == 0) break;
    }
    while (scale > 0 && n % 10 == 0) {
        n /= 10;
        --scale;
    }
    // A nonzero value too small for 28 places keeps its sign: -0.
    setDecimal(out, n, scale, b.negative);
    return S_OK;
}

}  // namespace

HRESULT cyFromDouble(double d, CY* out) noexcept {
    if (!std::isfinite(d)) return DISP_E_OVERFLOW;
    if (d == 0.0) {
        out->int64 = 0;
        return S_OK;
    }
    const Binary b = decompose(d);
    // 10000 = 625 * 16, so m * 10000 stays below 2^67.
    const u128 p = static_cast<u128>(b.m) * kCyUnits;
    u128 units;
    if (b.e >= 0) {
        if (b.e > 63) return DISP_E_OVERFLOW;
        units = p << b.e;
        if ((units >> b.e) != p) return DISP_E_OVERFLOW;
    } else if (-b.e >= 100) {
        units = 0;
    } else {
        const int shift = -b.e;
        units = p >> shift;
        const u128 rest = p & ((u128{1} << shift) - 1);
        const u128 half = u128{1} << (shift - 1);
        if (rest > half || (rest == half && (units & 1))) ++units;
    }
    const u128 limit = b.negative ? u128{1} << 63 : (u128{1} << 63) - 1;
    if (units > limit) return DISP_E_OVERFLOW;
    out->int64 = b.negative ? static_cast<LONGLONG>(-static_cast<i128>(units))
                            : static_cast<LONGLONG>(units);
    return S_OK;
}

double doubleFromDecimal(const DECIMAL& d) noexcept {
    double divisor = 1.0;
    for (int i = 0; i < d.scale; ++i) divisor *= 10.0;
    double high = 0.0;
    if (d.Hi32 != 0) high = static_cast<double>(d.Hi32) / divisor * 4294967296.0 * 4294967296.0;
    const double value = static_cast<double>(d.Lo64) / divisor + high;
    return decimalNegative(d) && value != 0.0 ? -value : value;  // -0 reads as 0
}

HRESULT cyFromDecimal(const DECIMAL& d, CY* out) noexcept {
    const u128 m = decimalMantissa(d);
    const u128 units = d.scale > 4 ? dividedByPowerOfTen(m, d.scale - 4)
                                   : m * powerOf(10, 4 - d.scale);  // below 2^110
    const bool negative = decimalNegative(d);
    const u128 limit = negative ? u128{1} << 63 : (u128{1} << 63) - 1;
    if (units > limit) return DISP_E_OVERFLOW;
    const auto value = static_cast<i128>(units);
    out->int64 = static_cast<LONGLONG>(negative ? -value : value);
    return S_OK;
}

i128 decimalRoundedToInteger(const DECIMAL& d) noexcept {
    const auto magnitude = static_cast<i128>(dividedByPowerOfTen(decimalMantissa(d), d.scale));
    return decimalNegative(d) ? -magnitude : magnitude;
}

HRESULT decimalFromDouble(double d, DECIMAL* out) noexcept {
    return decimalFromBinary(d, 53, out);
}
HRESULT decimalFromFloat(float f, DECIMAL* out) noexcept {
    return decimalFromBinary(f, 24, out);
}

}  // namespace qf::coercion
