#include "parsing/number_text.h"

namespace qf {

namespace {
bool isDigit(char c) {
    return detail::isDigit(c);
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

}  // namespace qf
