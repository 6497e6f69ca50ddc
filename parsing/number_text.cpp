#include "parsing/number_text.h"

#include <charconv>
#include <limits>

namespace qf {

namespace {
bool isDigit(char c) {
    return detail::isDigit(c);
}

// Whether the number that t denotes is 1 or more in magnitude, for text that
// from_chars found out of range (it then leaves the value alone): such a
// number overflows, any other underflows.
bool atLeastOne(std::string_view t) {
    std::size_t k = 0;
    long long intDigits = 0;
    long long index = 0;   // position among the mantissa's digits
    long long first = -1;  // position of the first nonzero digit
    auto digits = [&] {
        for (; k < t.size() && isDigit(t[k]); ++k, ++index)
            if (first < 0 && t[k] != '0') first = index;
    };
    digits();
    intDigits = index;
    if (k < t.size() && t[k] == '.') {
        ++k;
        digits();
    }
    if (first < 0) return false;
    long long exponent = 0;
    if (k < t.size() && (t[k] == 'E' || t[k] == 'e')) {
        ++k;
        bool negative = false;
        if (k < t.size() && (t[k] == '+' || t[k] == '-')) negative = t[k++] == '-';
        for (; k < t.size() && isDigit(t[k]); ++k)
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (t[k] - '0');
        if (negative) exponent = -exponent;
    }
    // The first nonzero digit stands for 10^(intDigits - first - 1).
    return intDigits - first - 1 + exponent >= 0;
}
}  // namespace

std::optional<std::int32_t> integerFromText(std::string_view text, std::size_t* used) {
    std::size_t k = 0;
    bool negative = false;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) negative = text[k++] == '-';
    const std::size_t digitsFrom = k;
    constexpr long long limit = 1LL << 31;
    long long magnitude = 0;
    bool inRange = true;
    for (; k < text.size() && isDigit(text[k]); ++k) {
        if (inRange) magnitude = magnitude * 10 + (text[k] - '0');
        inRange = inRange && magnitude <= limit;
    }
    if (used) *used = k == digitsFrom ? 0 : k;
    if (!inRange || (!negative && magnitude == limit)) return std::nullopt;
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

namespace detail {
double outOfRange(std::string_view unsignedText) {
    return atLeastOne(unsignedText) ? std::numeric_limits<double>::infinity() : 0.0;
}
}  // namespace detail

}  // namespace qf
