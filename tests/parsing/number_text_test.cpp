// Number text to values: exact cases, and agreement with the C runtime's own
// strtod and strtol in the "C" locale (the process's locale in these tests)
// over the forms the response grammar hands over, blanks taken out.
#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "parsing/number_text.h"

namespace qf::test {
namespace {

// Checks the conversions from number text to int32 and double in two ways. Fixed tables pin the
// edges: range limits, rounding at the subnormal end, signed zeros, and text that holds no number.
// Seeded random texts are then compared with a reference, which is strtod for realFromText,
// strtoll for integerFromText and fast_float for unsignedRealFromText. Besides the value, the
// tests check how much text was consumed, since a caller goes on reading from there.
TEST(IntegerFromText, ReadsSignAndDigitsInTheSignedRange) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
        // Digits are consumed even when their value is out of range: 2147483648 gives no value but
        // still counts 10 characters. A sign without digits counts as 0.
        std::size_t used;
    };
    const Case cases[] = {
        {"0", 0, 1},
        {"-0", 0, 2},
        {"+7", 7, 2},
        {"007", 7, 3},
        {"2147483647", 2147483647, 10},
        {"-2147483648", -2147483647 - 1, 11},
        {"2147483648", std::nullopt, 10},
        {"-2147483649", std::nullopt, 11},
        {"99999999999999999999999999", std::nullopt, 26},
        {"12abc", 12, 2},
        {"", 0, 0},  // nothing read gives 0
        {"-", 0, 0},
        {"x1", 0, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a call that leaves the count unwritten fails, even
        // where 0 is due.
        std::size_t used = 99;
        EXPECT_EQ(integerFromText(c.text, &used), c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
}

TEST(RealFromText, ExactCases) {
    struct Case {
        const char* text;
        double value;
    };
    // Expected values in hexadecimal notation are exact bit patterns, so a result one unit off in
    // the last place fails. A zero mantissa stays zero under a huge exponent, as in 0E999.
    const Case cases[] = {
        {"1.5", 1.5},
        {"+1.00000E+00", 1.0},
        {"-2.5E-01", -0.25},
        {"5.", 5.0},
        {".5", 0.5},
        {"-.5", -0.5},
        {"1E5", 100000.0},
        {"1e+5", 100000.0},
        {"0.1", 0x1.999999999999ap-4},
        {"860228122.6654514319E+90", 0x1.92bb20990715fp+328},
        {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},  // largest subnormal
        {"4.9406564584124654E-324", 0x0.0000000000001p-1022},  // smallest subnormal
        {"2.4703282292062328e-324", 0x0.0000000000001p-1022},  // just above half of it
        {"2.4703282292062327e-324", 0.0},                      // just below: underflows
        {"1.7976931348623157E308", 0x1.fffffffffffffp+1023},
        {"1E-999", 0.0},
        {"-1E-999", -0.0},
        {"0E999", 0.0},
        {"000000000000000000000000000000001E-330", 0.0},
        {"123456789012345678901234567890", 0x1.8ee90ff6c373ep+96},
        {"-0.0", -0.0},
        {"12abc", 12.0},
        {"", 0.0},
        {"inf", 0.0},  // not a number the grammar has; atof would read it
    };
    for (const Case& c : cases) {
        const double got = realFromText(c.text);
        EXPECT_EQ(got, c.value) << c.text;
        // 0.0 == -0.0 holds, so only the sign bit tells -1E-999 from 1E-999.
        EXPECT_EQ(std::signbit(got), std::signbit(c.value)) << c.text;
    }
    // Overflow gives an infinity of the text's sign. It can come from the exponent, from rounding
    // just past the largest double, or from 401 digits with no exponent at all.
    EXPECT_EQ(realFromText("1E999"), HUGE_VAL);
    EXPECT_EQ(realFromText("-1.7976931348623159E308"), -HUGE_VAL);
    EXPECT_EQ(realFromText("1" + std::string(400, '0')), HUGE_VAL);
}

// Random texts of the grammar's number forms: optional sign, digits around
// an optional point, optional exponent, up to 99 characters.
std::string randomNumberText(std::mt19937_64& random) {
    auto uniform = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    std::string s;
    // None, "+" or "-", one in three each.
    auto sign = [&] {
        if (const int k = uniform(0, 2)) s += k == 1 ? '+' : '-';
    };
    sign();
    auto digits = [&](int n) {
        for (int k = 0; k < n; ++k) s += static_cast<char>('0' + uniform(0, 9));
    };
    // One text in ten may have up to 60 digits before the point, far more than a double can hold,
    // to exercise correct rounding.
    const int longForm = uniform(0, 9) == 0;
    const int before = longForm ? uniform(0, 60) : uniform(0, 17);
    digits(before);
    if (uniform(0, 3) != 0) {
        s += '.';
        // With no digit before the point, at least one must follow it, so a lone point is never
        // produced.
        digits(before == 0 ? uniform(1, longForm ? 30 : 17) : uniform(0, longForm ? 30 : 10));
    } else if (before == 0) {
        digits(1);
    }
    if (uniform(0, 2) != 0) {
        s += uniform(0, 1) ? 'E' : 'e';
        sign();
        // One exponent in five lies between 290 and 345, around the limits where doubles overflow
        // (about 1E308) and underflow (about 1E-324).
        const int magnitude = uniform(0, 4) == 0 ? uniform(290, 345) : uniform(0, 30);
        s += std::to_string(magnitude);
    }
    return s.substr(0, 99);
}

TEST(RealFromText, AgreesWithStrtodOnGrammarForms) {
    std::mt19937_64 random(77);
    for (int n = 0; n < 50000; ++n) {
        const std::string text = randomNumberText(random);
        const double expected = std::strtod(text.c_str(), nullptr);
        std::size_t used = 0;
        const double got = realFromText(text, &used);
        // Overflowing texts need no special case, since strtod returns HUGE_VAL with the sign,
        // just as realFromText must.
        ASSERT_EQ(got, expected) << text;
        ASSERT_EQ(std::signbit(got), std::signbit(expected)) << text;
        ASSERT_EQ(used, text.size()) << text;
    }
}

// The exact fast path must give fast_float's own double and end for every
// text, in and out of its range: digit counts around 19, integers around
// 2^53, powers around 22 either way, exponent letters without digits, points
// without digits, and whatever follows.
TEST(RealFromText, TheExactPathIsFastFloatsOwnResult) {
    std::mt19937_64 random(79);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    auto digits = [&](int n) {
        std::string d;
        for (int k = 0; k < n; ++k) d += static_cast<char>('0' + uniform(0, 9));
        return d;
    };
    // Tails such as "e" and "E+" must not be consumed as an exponent, while "5" simply lengthens
    // the digits before it.
    const char* const tails[] = {"", ",", "\n", "e", "E+", "e-x", ".", "5", " 1", "E"};
    // 9007199254740992 is 2^53; the next integer, ending in 3, has no double of its own and must
    // be rounded.
    const std::string fixed[] = {"9007199254740992", "9007199254740993", "9007199254740992e22",
                                 "9007199254740993e-22", "1e22", "1e23", "1e-22", "1e-23",
                                 "1234567890123456789", "12345678901234567890", "0.0",
                                 "00000000000000000000001", ".5", "5.", "5.e3", ".e3", ".",
                                 // 2^64 + 1 and 2^65 + 1: twenty digits whose integer
                                 // wraps to 1 in 64 bits
                                 "18446744073709551617", "3689348814741910323.3e1"};
    auto check = [&](const std::string& text) {
        // Both results start at -1, which no unsigned text can give, so a conversion that reports
        // success without storing a value shows up.
        double expected = -1.0;
        const auto want = fast_float::from_chars_advanced(
            text.data(), text.data() + text.size(), expected,
            fast_float::parse_options{fast_float::chars_format::general});
        double got = -1.0;
        const char* end = unsignedRealFromText(text.data(), text.data() + text.size(), got);
        // Wherever fast_float reports an error, whether for no number or for one out of range, the
        // function must return null.
        if (want.ec != std::errc()) {
            EXPECT_EQ(end, nullptr) << text;
            return;
        }
        ASSERT_EQ(end, want.ptr) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
            << text;
    };
    for (const std::string& text : fixed) check(text);
    for (int n = 0; n < 300000; ++n) {
        std::string text = digits(uniform(0, 3) == 0 ? uniform(0, 22) : uniform(0, 3));
        if (uniform(0, 3) != 0) text += '.' + digits(uniform(0, 3) == 0 ? uniform(0, 22) : uniform(0, 16));
        // Guarantees a digit for the random texts; the pointless forms "." and ".e3" are covered
        // by the fixed list.
        if (text.empty() || text == ".") text += digits(1);
        if (uniform(0, 2) != 0) {
            text += uniform(0, 1) ? 'E' : 'e';
            const int sign = uniform(0, 2);
            if (sign) text += sign == 1 ? '+' : '-';
            text += std::to_string(uniform(0, 3) == 0 ? uniform(0, 400) : uniform(0, 30));
        }
        text += tails[uniform(0, static_cast<int>(std::size(tails)) - 1)];
        check(text);
    }
}

TEST(IntegerFromText, AgreesWithStrtolOnGrammarForms) {
    std::mt19937_64 random(78);
    for (int n = 0; n < 30000; ++n) {
        std::string text = n % 3 == 0 ? "-" : n % 3 == 1 ? "+" : "";
        // Up to 11 digits keeps many values near the ten-digit int32 limit; every tenth text may
        // have up to 40.
        const int length = std::uniform_int_distribution<int>(1, n % 10 == 0 ? 40 : 11)(random);
        for (int k = 0; k < length; ++k)
            text += static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(random));
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // spoil the next comparison.
        errno = 0;
        const long long expected = std::strtoll(text.c_str(), nullptr, 10);
        const bool inRange = errno == 0 && expected >= INT32_MIN && expected <= INT32_MAX;
        const std::optional<std::int32_t> got = integerFromText(text);
        ASSERT_EQ(got.has_value(), inRange) << text;
        if (inRange) {
            ASSERT_EQ(*got, expected) << text;
        }
    }
}

}  // namespace
}  // namespace qf::test
