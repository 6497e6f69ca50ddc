// Number text to values, as the C runtime's atol and atof read it in the "C"
// locale, without consulting any locale: the decimal point is always ".".
#pragma once

#include <bit>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>

#include <fast_float/fast_float.h>

namespace qf {

// The integer that text denotes read the way atol reads it (an optional sign,
// then decimal digits up to the first other character; nothing read gives 0),
// when it lies in the signed 32-bit range. used, when given, receives the
// number of characters read.
std::optional<std::int32_t> integerFromText(std::string_view text, std::size_t* used = nullptr);

// What atof gives for text: an optional sign, digits with an optional ".",
// an optional exponent, read up to the first character that does not fit.
// Correctly rounded; beyond the double range the result is an infinity, below
// it a zero, of the text's sign; nothing readable gives 0. used, when given,
// receives the number of characters read (0 when nothing was readable).
inline double realFromText(std::string_view text, std::size_t* used = nullptr);

namespace detail {
inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Decimal digits eight bytes at a time, as loaded from text on a
// little-endian machine (the first character in the lowest byte).
static_assert(std::endian::native == std::endian::little);
// How many of the bytes, from the first on, are digits.
inline int leadingDigits(std::uint64_t v) {
    const std::uint64_t x = v ^ 0x3030303030303030;  // digits become 0-9
    // The high bit of each byte above 9; a carry out of such a byte can only
    // spoil the bytes after it.
    const std::uint64_t above9 = ((x + 0x7676767676767676) | x) & 0x8080808080808080;
    return above9 ? std::countr_zero(above9) / 8 : 8;
}
// The number that eight bytes of digit values (0-9) make, the first the most
// significant: pairs, then fours, then the eight.
inline std::uint32_t valueOfDigitBytes(std::uint64_t d) {
    d = d * 10 + (d >> 8);
    constexpr std::uint64_t mask = 0x000000FF000000FF;
    constexpr std::uint64_t mul1 = 100 + (1000000ULL << 32);
    constexpr std::uint64_t mul2 = 1 + (10000ULL << 32);
    return static_cast<std::uint32_t>((((d & mask) * mul1) + (((d >> 16) & mask) * mul2)) >> 32);
}
inline constexpr std::uint64_t powersOfTen[] = {1,         10,         100,       1000,
                                                10000,     100000,     1000000,   10000000,
                                                100000000};
// Takes the digits from p on into m (m * 10 + digit each; m wraps beyond 19
// digits) and returns how many there were.
inline std::ptrdiff_t takeDigits(const char*& p, const char* last, std::uint64_t& m) {
    const char* const from = p;
    for (;;) {
        std::uint64_t v = 0;  // zero bytes past the end are no digits
        if (last - p >= 8) [[likely]]
            std::memcpy(&v, p, 8);
        else
            std::memcpy(&v, p, static_cast<std::size_t>(last - p));
        const int n = leadingDigits(v);
        if (n == 0) break;
        // The borrows of the bytes after the digits go upwards only, and
        // the shift drops those bytes, leaving zeros in front of the digits.
        m = m * powersOfTen[n] + valueOfDigitBytes((v - 0x3030303030303030) << (64 - 8 * n));
        p += n;
        if (n < 8) break;
    }
    return p - from;
}

// Whether the processor rounds to nearest: added to 1, the smallest normal
// float rounds back to 1 both ways only then. volatile keeps it from being
// worked out at compile time.
inline bool roundsToNearest() {
    static volatile float smallest = FLT_MIN;
    const float x = smallest;
    return x + 1.0f == 1.0f - x;
}

// The exact powers of ten that a double holds.
inline constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Clinger's fast path, the one fast_float takes first: digits that make an
// integer of at most 2^53 and a power of ten of at most 22 either way are
// both exact, so one multiplication or division rounds correctly, and gives
// the very double that fast_float gives. Where floating point keeps excess
// precision only powers at or above 1 are taken, as fast_float does. The
// text is read as fast_float reads it (an exponent letter without digits
// after it is not part of the number). Returns null for every other text,
// which goes to fast_float whole: more than 19 digits, a larger integer or
// power, another rounding mode, or no digits at all.
inline const char* exactRealFromText(const char* first, const char* last, double& value) {
    const char* p = first;
    std::uint64_t m = 0;
    std::ptrdiff_t digits = takeDigits(p, last, m);
    std::ptrdiff_t fraction = 0;
    if (p != last && *p == '.') {
        ++p;
        fraction = takeDigits(p, last, m);
        digits += fraction;
    }
    // m has wrapped past 19 digits; that text goes the general way.
    if (digits == 0 || digits > 19) return nullptr;
    std::ptrdiff_t exponent = 0;
    if (p != last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        const bool negative = q != last && *q == '-';
        if (q != last && (*q == '-' || *q == '+')) ++q;
        if (q != last && isDigit(*q)) {
            int e = 0;
            for (; q != last && isDigit(*q); ++q)
                if (e < 10000) e = e * 10 + (*q - '0');
            exponent = negative ? -e : e;
            p = q;
        }
    }
    exponent -= fraction;
#if FLT_EVAL_METHOD == 0 || FLT_EVAL_METHOD == 1
    constexpr std::ptrdiff_t lowest = -22;
#else
    constexpr std::ptrdiff_t lowest = 0;
#endif
    if (m > (std::uint64_t{1} << 53) || exponent < lowest || exponent > 22 || !roundsToNearest())
        return nullptr;
    const double d = static_cast<double>(m);
    value = exponent < 0 ? d / exactPowersOfTen[-exponent] : d * exactPowersOfTen[exponent];
    return p;
}

}  // namespace detail

// Reads digits with an optional ".", an optional exponent from first (a digit
// or "."), correctly rounded, and returns the end of what it read, or null
// when nothing was readable. Beyond the double range the value is an
// infinity, below it a zero: fast_float gives these itself, with no error.
// (Its "inf" and "nan" cannot start here, and the general format has no
// hexadecimal.) Numbers as instruments send most of them take the exact
// fast path without fast_float's general parse.
inline const char* unsignedRealFromText(const char* first, const char* last, double& value) {
    if (const char* end = detail::exactRealFromText(first, last, value)) return end;
    const auto [end, ec] = fast_float::from_chars_advanced(
        first, last, value, fast_float::parse_options{fast_float::chars_format::general});
    return ec == std::errc() ? end : nullptr;
}

// The position after the decimal digits from p on, up to last; eight bytes
// at a time while eight are left.
inline const char* skipDigits(const char* p, const char* last) {
    while (last - p >= 8) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        const int n = detail::leadingDigits(v);
        if (n < 8) return p + n;
        p += 8;
    }
    while (p != last && detail::isDigit(*p)) ++p;
    return p;
}

// Inline: the list reader converts every item through it.
inline double realFromText(std::string_view text, std::size_t* used) {
    if (used) *used = 0;
    std::size_t k = 0;
    bool negative = false;
    // from_chars takes no "+"; the sign is applied here for both.
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) negative = text[k++] == '-';
    const char* first = text.data() + k;
    const char* last = text.data() + text.size();
    // Only digits or a point start a number here (from_chars would read
    // "inf" and "nan" too).
    if (first == last || !(detail::isDigit(*first) || *first == '.')) return 0.0;
    double value = 0.0;
    const char* const end = unsignedRealFromText(first, last, value);
    if (!end) return 0.0;
    if (used) *used = static_cast<std::size_t>(end - text.data());
    return negative ? -value : value;
}

}  // namespace qf
