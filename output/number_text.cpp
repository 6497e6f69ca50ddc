#include "output/number_text.h"

#include <bit>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace qf {
namespace {

constexpr std::uint64_t signBit = 0x8000'0000'0000'0000;
constexpr std::uint64_t infinityBits = 0x7ff0'0000'0000'0000;
// The one NaN the runtime calls indefinite: sign set, only the quiet bit in the
// significand (what invalid operations produce on x86).
constexpr std::uint64_t indefiniteBits = 0xfff8'0000'0000'0000;

constexpr std::uint64_t pow10[] = {
    1,
    10,
    100,
    1'000,
    10'000,
    100'000,
    1'000'000,
    10'000'000,
    100'000'000,
    1'000'000'000,
    10'000'000'000,
    100'000'000'000,
    1'000'000'000'000,
    10'000'000'000'000,
    100'000'000'000'000,
    1'000'000'000'000'000,
    10'000'000'000'000'000,
};
static_assert(std::size(pow10) == maxRealPrecision + 2);

constexpr auto pow5 = [] {
    struct {
        std::uint64_t v[23];
    } t{};
    t.v[0] = 1;
    for (int i = 1; i < 23; ++i) t.v[i] = t.v[i - 1] * 5;
    return t;
}();

template <std::size_t N>
char* copyText(char* out, const char (&text)[N]) noexcept {
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

char* writeNonFinite(char* out, std::uint64_t bits) noexcept {
    if (bits == indefiniteBits) return copyText(out, "-1.#IND");
    if (bits & signBit) *out++ = '-';
    return (bits & ~signBit) == infinityBits ? copyText(out, "1.#INF") : copyText(out, "1.#QNAN");
}

// True when the finite, non-zero magnitude lies exactly halfway between two decimals of
// precision significant digits. Writing the value as T * 10^k with T an integer not
// divisible by 10, that is when T ends in 5 and has precision + 1 digits. With the
// value m * 2^e and m odd: for e < 0, T = m * 5^-e (and T ends in 5); for e >= 0,
// T = m / 5^e, which must be a whole multiple of 5.
bool isHalfway(std::uint64_t magnitude, int precision) noexcept {
    const auto biased = static_cast<int>(magnitude >> 52);
    std::uint64_t m = magnitude & 0x000f'ffff'ffff'ffff;
    if (biased != 0) m |= 0x0010'0000'0000'0000;
    int e = (biased != 0 ? biased : 1) - 1075;
    const int zeros = std::countr_zero(m);
    m >>= zeros;
    e += zeros;

    std::uint64_t t;
    if (e < 0) {
        const int j = -e;
        // 5^23 exceeds every T of at most 16 digits.
        if (j >= static_cast<int>(std::size(pow5.v))) return false;
        if (m > pow10[precision + 1] / pow5.v[j]) return false;
        t = m * pow5.v[j];
    } else {
        // m < 2^53 < 5^23 cannot hold 5^(e+1) for larger e.
        if (e + 1 >= static_cast<int>(std::size(pow5.v))) return false;
        if (m % pow5.v[e + 1] != 0) return false;
        t = m / pow5.v[e];
    }
    return t >= pow10[precision] && t < pow10[precision + 1];
}

}  // namespace

char* writeIntegerText(char* out, LONG value) noexcept {
    return std::to_chars(out, out + numberTextCapacity, value).ptr;
}

char* writeUnsignedText(char* out, BYTE value) noexcept {
    return std::to_chars(out, out + numberTextCapacity, static_cast<unsigned>(value)).ptr;
}

char* writeRealText(char* out, double value, int precision) noexcept {
    assert(precision >= 1 && precision <= maxRealPrecision);
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t magnitude = bits & ~signBit;
    if (magnitude >= infinityBits) return writeNonFinite(out, bits);
    if (magnitude == 0) {
        *out = '0';
        return out + 1;
    }
    // std::to_chars rounds exact halfway cases to even; the runtime rounds them away
    // from zero. The next double away from zero lies above the halfway point and far
    // below the next rounding boundary (half a unit of the 15th digit is more than 2^-52
    // of the value), so it gives the runtime's digits.
    if (isHalfway(magnitude, precision)) value = std::bit_cast<double>(bits + 1);

    // The general form of printf in the "C" locale, with exponents of two digits or more.
    char* end =
        std::to_chars(out, out + numberTextCapacity, value, std::chars_format::general, precision)
            .ptr;
    if (end - out >= 4 && end[-4] == 'e') {
        // «e+15» -> «e+015»: the runtime writes at least three exponent digits.
        end[0] = end[-1];
        end[-1] = end[-2];
        end[-2] = '0';
        ++end;
    }
    return end;
}

}  // namespace qf
