// The platform's numeric coercion rules, shared by the VarXxxFromYyy functions and
// VariantChangeType(Ex): range checks, rounding of fractions to integers (nearest,
// ties to even) and the floating-point limits. Everything here is inline and
// allocation-free: the component converts list elements through these per element.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "quillform/oleauto.h"

namespace qf::coercion {

using i128 = __int128;
using u128 = unsigned __int128;

// The dates a DATE may hold: 1 January 100 to 31 December 9999.
inline constexpr double kDateMin = -657434.0;
inline constexpr double kDateMax = 2958465.0;

// ---- integers ----------------------------------------------------------------------

// An exact integer value into T, refused when it does not fit.
template <class T>
inline HRESULT narrow(i128 v, T* out) noexcept {
    if (v < static_cast<i128>(std::numeric_limits<T>::min()) ||
        v > static_cast<i128>(std::numeric_limits<T>::max()))
        return DISP_E_OVERFLOW;
    *out = static_cast<T>(v);
    return S_OK;
}

// Nearest integer, ties to even, whatever the floating-point rounding mode. From
// 2^52 up every double is an integer already; NaN passes through.
inline double roundHalfEven(double d) noexcept {
    if (!(std::fabs(d) < 4503599627370496.0)) return d;
    const auto whole = static_cast<LONGLONG>(d);      // toward zero
    const double f = d - static_cast<double>(whole);  // exact
    const bool odd = (whole & 1) != 0;
    if (f > 0.5 || (f == 0.5 && odd)) return static_cast<double>(whole + 1);
    if (f < -0.5 || (f == -0.5 && odd)) return static_cast<double>(whole - 1);
    return static_cast<double>(whole);
}

// The doubles that round into T: [low, high). The platform takes a 64-bit signed
// integer only from the doubles below 2^62 in magnitude.
template <class T>
struct DoubleRange {
    static constexpr double low = static_cast<double>(std::numeric_limits<T>::min());
    static constexpr double high = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
};
template <>
struct DoubleRange<LONGLONG> {
    static constexpr double low = -4611686018427387904.0;
    static constexpr double high = 4611686018427387904.0;
};
template <>
struct DoubleRange<ULONGLONG> {
    static constexpr double low = 0.0;
    static constexpr double high = 18446744073709551616.0;
};

// A double into an integer type: rounded to nearest (ties to even), then range
// checked. NaN is refused like any value out of range.
template <class T>
inline HRESULT fromDouble(double d, T* out) noexcept {
    const double r = roundHalfEven(d);
    if (!(r >= DoubleRange<T>::low && r < DoubleRange<T>::high)) return DISP_E_OVERFLOW;
    *out = static_cast<T>(r);
    return S_OK;
}

// ---- floating point ----------------------------------------------------------------------

// The largest double the platform takes as a float: 3.402823567797336e38
// (0x47efffffeffffffe), a little short of the halfway point between the largest
// float and 2^128. The doubles between the largest float and this limit round down
// to the largest float; the one double left between the limit and the halfway
// point overflows, although it would round down too.
inline constexpr double kFloatLimit = 3.402823567797336e38;

// A double into a float: refused above kFloatLimit in magnitude, rounded to nearest
// otherwise; NaN passes, tiny values go to zero.
inline HRESULT floatFromDouble(double d, FLOAT* out) noexcept {
    if (std::fabs(d) > kFloatLimit) return DISP_E_OVERFLOW;
    *out = static_cast<float>(d);
    return S_OK;
}

// A number as a DATE: the day must lie within the dates a DATE may hold.
inline HRESULT dateFromDouble(double d, DATE* out) noexcept {
    if (d <= kDateMin - 1.0 || d >= kDateMax + 1.0) return DISP_E_OVERFLOW;
    *out = d;
    return S_OK;
}
inline HRESULT dateFromInteger(i128 v, DATE* out) noexcept {
    if (v < static_cast<i128>(kDateMin) || v > static_cast<i128>(kDateMax)) return DISP_E_OVERFLOW;
    *out = static_cast<double>(static_cast<LONGLONG>(v));
    return S_OK;
}

// An integer into a float or double, rounded once from the exact value.
template <class F>
inline F floatFromInteger(i128 v) noexcept {
    if (v < 0) return static_cast<F>(static_cast<LONGLONG>(v));
    return static_cast<F>(static_cast<ULONGLONG>(v));
}

inline VARIANT_BOOL boolFrom(bool nonzero) noexcept {
    return nonzero ? VARIANT_TRUE : VARIANT_FALSE;
}

}  // namespace qf::coercion
