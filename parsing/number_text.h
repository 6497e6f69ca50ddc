// Number text to values, as the C runtime's atol and atof read it in the "C"
// locale, without consulting any locale: the decimal point is always ".".
#pragma once

#include <bit>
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
}  // namespace detail

// Reads digits with an optional ".", an optional exponent from first (a digit
// or "."), correctly rounded, and returns the end of what it read, or null
// when nothing was readable. Beyond the double range the value is an
// infinity, below it a zero: fast_float gives these itself, with no error.
// (Its "inf" and "nan" cannot start here, and the general format has no
// hexadecimal.)
inline const char* unsignedRealFromText(const char* first, const char* last, double& value) {
    const auto [end, ec] = fast_float::from_chars_advanced(
        first, last, value, fast_float::parse_options{fast_float::chars_format::general});
    return ec == std::errc() ? end : nullptr;
}

// The position after the decimal digits from p on, up to last; eight bytes
// at a time while eight are left.
inline const char* skipDigits(const char* p, const char* last) {
    static_assert(std::endian::native == std::endian::little);
    while (last - p >= 8) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        const std::uint64_t x = v ^ 0x3030303030303030;  // digits become 0-9
        // The high bit of each byte above 9. A carry out of such a byte can
        // only spoil the bytes after it.
        const std::uint64_t above9 = ((x + 0x7676767676767676) | x) & 0x8080808080808080;
        if (above9 != 0) return p + std::countr_zero(above9) / 8;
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
