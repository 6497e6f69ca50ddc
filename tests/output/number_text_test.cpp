// The number text forms: exact cases by name, the platform C runtime's own outputs
// for a large corpus, and independence from the process's locales.
#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "output/number_text.h"
#include "tests/support/data_path.h"

namespace qf {
namespace {

// Checks the text writers for doubles, floats and integers by turning each result into a string
// and comparing it with an expected one. The expected texts come from tables of named cases and
// from a recorded corpus, which is loaded afresh by each test that uses it. Corpus cases listed as
// deviations are passed over by the matching test and checked by a test of their own, against both
// the recorded text and the text wanted here. The last tests repeat a few conversions under a
// changed C++ or C locale, and put the old locale back afterwards.
std::string realText(double value, int precision) {
    char buffer[numberTextCapacity];
    // The writer returns the end of the text, so the two pointers bound the string and no
    // terminating null is needed.
    return {buffer, writeRealText(buffer, value, precision)};
}
std::string r8Text(double value) {
    char buffer[numberTextCapacity];
    return {buffer, writeR8Text(buffer, value)};
}
std::string r4Text(float value) {
    char buffer[numberTextCapacity];
    return {buffer, writeR4Text(buffer, value)};
}
// Reaches values that a literal cannot express, such as a NaN with a chosen payload.
double fromBits(std::uint64_t bits) {
    return std::bit_cast<double>(bits);
}
float fromBits32(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

struct R8Case {
    const char* name;
    double value;
    const char* text;
};

// The layout depends on the decimal exponent after rounding to fifteen digits: fixed from -4 up to
// 14, scientific otherwise. 999999999999999.5 rounds to 1e15, whose exponent is 15, so it turns
// scientific, while 999999999999999.4 rounds down and stays fixed. Trailing zeros are dropped, and
// a scientific exponent has at least three digits.
TEST(NumberText, R8Forms) {
    // The tie cases are integers that a double holds exactly, so the dropped part is exactly one
    // half. 1000000000000025 keeps 100000000000002 and drops a 5; the result ends in 3, where
    // rounding ties to even would have left the 2.
    const R8Case cases[] = {
        {"plain fraction", 1.5, "1.5"},
        {"small: scientific, three exponent digits", 1e-7, "1e-007"},
        {"nine digits stay fixed", 123456789.0, "123456789"},
        {"exponent equal to the precision", 1e15, "1e+015"},
        {"sixteen digits rounded to fifteen", 1234567890123456.0, "1.23456789012346e+015"},
        {"exponent -4 stays fixed", 0.0001, "0.0001"},
        {"exponent -5 goes scientific", 0.00001, "1e-005"},
        {"0.1 + 0.2 rounds to 0.3", 0.1 + 0.2, "0.3"},
        {"negative integer", -3.0, "-3"},
        {"three-digit exponent as is", 1e100, "1e+100"},
        {"negative three-digit exponent", 1e-100, "1e-100"},
        {"two-digit exponent widened", 1e22, "1e+022"},
        {"positive zero", 0.0, "0"},
        {"negative zero", -0.0, "0"},
        {"fifteen nines stay fixed", 999999999999999.0, "999999999999999"},
        {"halfway below 1e15 rounds away into scientific", 999999999999999.5, "1e+015"},
        {"just below halfway stays fixed", 999999999999999.4, "999999999999999"},
        {"carry into a fifteenth integer digit", 99999999999999.98, "100000000000000"},
        {"largest double below 1e-4 rounds up into fixed", fromBits(0x3f1a36e2eb1c432c), "0.0001"},
        {"fifteen digits below 1e-4 stay scientific", 9.99999999999999e-5, "9.99999999999999e-005"},
        {"carry from 9.99.. to 10", fromBits(0x4023ffffffffffff), "10"},
        {"carry from 0.99.. to 1", fromBits(0x3fefffffffffffff), "1"},
        {"fixed with leading zeros", 0.000123456789012345678, "0.000123456789012346"},
        {"fixed with integer and fraction digits", 1234567890.12345678, "1234567890.12346"},
        {"two thirds rounds up", 2.0 / 3, "0.666666666666667"},
        {"2^53 goes scientific", 9007199254740992.0, "9.00719925474099e+015"},
        {"exact tie rounds away from zero", 1000000000000005.0, "1.00000000000001e+015"},
        {"negative exact tie rounds away from zero", -1000000000000005.0, "-1.00000000000001e+015"},
        {"tie on an even digit rounds up too", 1000000000000025.0, "1.00000000000003e+015"},
        {"tie in a seventeen-digit integer", 10000000000000050.0, "1.00000000000001e+016"},
        {"smallest subnormal", fromBits(1), "4.94065645841247e-324"},
        {"largest subnormal", fromBits(0x000fffffffffffff), "2.2250738585072e-308"},
        {"smallest normal", std::numeric_limits<double>::min(), "2.2250738585072e-308"},
        {"largest double", std::numeric_limits<double>::max(), "1.79769313486232e+308"},
        {"most negative double", -std::numeric_limits<double>::max(), "-1.79769313486232e+308"},
        {"longest text", -1.2345678901234567e-300, "-1.23456789012346e-300"},
        {"positive infinity", std::numeric_limits<double>::infinity(), "1.#INF"},
        {"negative infinity", -std::numeric_limits<double>::infinity(), "-1.#INF"},
        {"quiet NaN", fromBits(0x7ff8000000000000), "1.#QNAN"},
        {"indefinite: sign and quiet bit only", fromBits(0xfff8000000000000), "-1.#IND"},
        {"negative NaN with a payload", fromBits(0xfff8000000000001), "-1.#QNAN"},
        {"negative NaN, all bits set", fromBits(0xffffffffffffffff), "-1.#QNAN"},
        {"signalling NaN", fromBits(0x7ff0000000000001), "1.#QNAN"},
        {"negative signalling NaN", fromBits(0xfff0000000000001), "-1.#QNAN"},
    };
    for (const R8Case& c : cases) {
        // The case name goes into the failure message, because the value alone says little for a
        // NaN or a subnormal.
        EXPECT_EQ(r8Text(c.value), c.text) << c.name;
    }
}

struct R4Case {
    const char* name;
    float value;
    const char* text;
};

// The same layout rule at seven digits: 9999999 has exponent 6 and stays fixed, while 16777216 has
// exponent 7 and goes scientific.
TEST(NumberText, R4Forms) {
    // The literal is rounded to the nearest float before any text is made. Near 123456789 floats
    // lie 8 apart, so the value written is 123456792, which gives 1.234568e+008. 12345665 is held
    // exactly and is a true tie: 1234566 and a dropped 5 become 1234567.
    const R4Case cases[] = {
        {"nearest float to 123456789 is 123456792", 123456789.0f, "1.234568e+008"},
        {"0.1 widened rounds back at seven digits", 0.1f, "0.1"},
        {"pi to seven digits", 3.14159265f, "3.141593"},
        {"seven digits stay fixed", 1234567.0f, "1234567"},
        {"seven nines stay fixed", 9999999.0f, "9999999"},
        {"eight digits go scientific", 16777216.0f, "1.677722e+007"},
        {"exact tie rounds away from zero", 12345665.0f, "1.234567e+007"},
        {"exact tie in a fraction", 0.00048828125f, "0.0004882813"},
        {"negative exact tie", -0.00048828125f, "-0.0004882813"},
        {"fraction with seven digits", 99999.99f, "99999.99"},
        {"small: scientific", 0.00001f, "1e-005"},
        {"largest float", std::numeric_limits<float>::max(), "3.402823e+038"},
        {"smallest normal float", std::numeric_limits<float>::min(), "1.175494e-038"},
        {"smallest subnormal float", fromBits32(1), "1.401298e-045"},
        {"negative zero", -0.0f, "0"},
        {"infinity", std::numeric_limits<float>::infinity(), "1.#INF"},
        {"negative infinity", -std::numeric_limits<float>::infinity(), "-1.#INF"},
        {"quiet NaN", fromBits32(0x7fc00000), "1.#QNAN"},
        {"indefinite widens to the double indefinite", fromBits32(0xffc00000), "-1.#IND"},
        {"negative NaN with a payload", fromBits32(0xffc00001), "-1.#QNAN"},
    };
    for (const R4Case& c : cases) {
        EXPECT_EQ(r4Text(c.value), c.text) << c.name;
    }
}

TEST(NumberText, IntegerForms) {
    // The smallest LONG is the edge case here: its magnitude, 2147483648, is one more than the
    // largest LONG, so it cannot simply be negated in that type.
    const std::pair<LONG, const char*> longs[] = {
        {0, "0"},
        {-3, "-3"},
        {7, "7"},
        {-32768, "-32768"},
        {32767, "32767"},
        {std::numeric_limits<LONG>::min(), "-2147483648"},
        {1000000, "1000000"},
        {std::numeric_limits<LONG>::max(), "2147483647"},
    };
    for (const auto& [value, text] : longs) {
        char buffer[numberTextCapacity];
        EXPECT_EQ(std::string(buffer, writeIntegerText(buffer, value)), text);
    }
    // 255 would come out as -1 if the byte were taken as signed.
    const std::pair<BYTE, const char*> bytes[] = {{0, "0"}, {9, "9"}, {10, "10"}, {255, "255"}};
    for (const auto& [value, text] : bytes) {
        char buffer[numberTextCapacity];
        EXPECT_EQ(std::string(buffer, writeUnsignedText(buffer, value)), text);
    }
}

// One line of the recorded corpus: the C runtime's text for "%.<precision>g".
struct RuntimeCase {
    // Matters only for doubles; the float writer takes no precision.
    int precision;
    bool isR4;
    // The value's bit pattern; for a float only the low 32 bits are used.
    std::uint64_t bits;
    std::string text;
    // The line number in the corpus file, counted from 1, for failure messages.
    int line;
};

// Reads four fields separated by white space: precision, kind, bits in hexadecimal and text. A
// line "15 r8 3ff8000000000000 1.5" would become the double 1.5 at fifteen digits. If the file
// cannot be opened the result is empty, so callers must check that they got cases.
std::vector<RuntimeCase> loadRuntimeCorpus() {
    std::ifstream in(test::dataPath("oracle/printf_g.txt"));
    std::vector<RuntimeCase> cases;
    std::string line;
    // The number advances on skipped lines too, so it stays the line's real place in the file.
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        RuntimeCase c;
        std::string kind, bits;
        fields >> c.precision >> kind >> bits >> c.text;
        // Any kind other than r4 is taken as a double.
        c.isR4 = kind == "r4";
        // Throws if the field has no hexadecimal digits, which fails the test instead of yielding
        // a zero.
        c.bits = std::stoull(bits, nullptr, 16);
        c.line = number;
        cases.push_back(c);
    }
    return cases;
}

// Where this component's text deliberately differs from what the recorded runtime
// printed, and why. Every entry must occur in the corpus with the runtime text given.
struct Deviation {
    // Together with bits this identifies the case. The precision is not part of the key, so one
    // entry covers each corpus line that has the same bits.
    bool isR4;
    std::uint64_t bits;
    const char* runtimeText;
    const char* ourText;
    const char* reason;
};
// The quiet bit is the top bit of the mantissa. Among the doubles, 0xfff4000000000000 has it clear
// and 0xfffc000000000000 has another bit set beside it, so neither is the indefinite value, which
// is 0xfff8000000000000.
const Deviation deviations[] = {
    {false, 0x8000000000000000, "-0", "0", "zero of either sign is written \"0\""},
    {true, 0x80000000, "-0", "0", "zero of either sign is written \"0\""},
    // The recorded runtime (a reimplementation) calls every NaN with the sign bit
    // "-1.#IND"; the platform's runtime keeps "-1.#IND" for its indefinite value alone
    // (sign, quiet bit, nothing else) and writes other negative NaNs as "-1.#QNAN".
    {false, 0xfff0000000000001, "-1.#IND", "-1.#QNAN", "only the indefinite NaN is -1.#IND"},
    {false, 0xfff8000000000001, "-1.#IND", "-1.#QNAN", "only the indefinite NaN is -1.#IND"},
    {false, 0xfffc000000000000, "-1.#IND", "-1.#QNAN", "only the indefinite NaN is -1.#IND"},
    {false, 0xfff4000000000000, "-1.#IND", "-1.#QNAN", "only the indefinite NaN is -1.#IND"},
    {false, 0xffffffffffffffff, "-1.#IND", "-1.#QNAN", "only the indefinite NaN is -1.#IND"},
    {true, 0xffc00001, "-1.#IND", "-1.#QNAN", "only the indefinite NaN is -1.#IND"},
    {true, 0xff800001, "-1.#IND", "-1.#QNAN", "only the indefinite NaN is -1.#IND"},
    {true, 0xffffffff, "-1.#IND", "-1.#QNAN", "only the indefinite NaN is -1.#IND"},
};

// Returns null for a case that is expected to match the recorded text.
const Deviation* findDeviation(const RuntimeCase& c) {
    for (const Deviation& d : deviations) {
        if (d.isR4 == c.isR4 && d.bits == c.bits) return &d;
    }
    return nullptr;
}

std::string textOf(const RuntimeCase& c) {
    // The kind must be tested first, because the same bits mean different values as a float and as
    // a double.
    if (c.isR4) return r4Text(fromBits32(static_cast<std::uint32_t>(c.bits)));
    return realText(fromBits(c.bits), c.precision);
}

TEST(NumberText, MatchesTheRuntimeCorpus) {
    const std::vector<RuntimeCase> cases = loadRuntimeCorpus();
    // Keeps a missing or truncated corpus from passing with little or nothing compared.
    ASSERT_GT(cases.size(), 10000u);
    for (const RuntimeCase& c : cases) {
        // These cases are checked against their own expected text in the next test.
        if (findDeviation(c)) continue;
        EXPECT_EQ(textOf(c), c.text) << "line " << c.line << " bits " << std::hex << c.bits;
    }
}

TEST(NumberText, ListedDeviationsFromTheRuntime) {
    const std::vector<RuntimeCase> cases = loadRuntimeCorpus();
    for (const Deviation& d : deviations) {
        SCOPED_TRACE(d.reason);
        int seen = 0;
        for (const RuntimeCase& c : cases) {
            if (c.isR4 != d.isR4 || c.bits != d.bits) continue;
            ++seen;
            // Checks the recorded text as well, so an entry fails once the corpus no longer holds
            // the difference it describes.
            EXPECT_EQ(c.text, d.runtimeText) << "line " << c.line;
            EXPECT_EQ(textOf(c), d.ourText) << "line " << c.line;
        }
        // An entry whose bits do not occur in the corpus would otherwise pass without a single
        // comparison.
        EXPECT_GT(seen, 0) << std::hex << d.bits << " is not in the corpus";
    }
}

TEST(NumberText, StaysWithinItsCapacity) {
    // Every corpus case and the widest forms: nothing is written past the capacity and
    // the returned end is inside it.
    std::vector<RuntimeCase> cases = loadRuntimeCorpus();
    std::size_t longest = 0;
    for (const RuntimeCase& c : cases) {
        // Eight spare bytes follow the capacity. They hold a known filler, so a write beyond the
        // capacity changes them without leaving the array.
        char buffer[numberTextCapacity + 8];
        std::memset(buffer, '?', sizeof buffer);
        char* end = c.isR4 ? writeR4Text(buffer, fromBits32(static_cast<std::uint32_t>(c.bits)))
                           : writeRealText(buffer, fromBits(c.bits), c.precision);
        // The end may equal the capacity, since it points one past the last character.
        ASSERT_LE(end - buffer, static_cast<std::ptrdiff_t>(numberTextCapacity));
        longest = std::max(longest, static_cast<std::size_t>(end - buffer));
        for (std::size_t i = numberTextCapacity; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '?');
    }
    // An exact figure, so the test also fails if the corpus loses its widest case. The length is
    // that of "-1.23456789012346e-300": a sign, fifteen digits, a point and a five-character
    // exponent.
    EXPECT_EQ(longest, 22u);
}

// A numpunct with a decimal comma and digit grouping, as a German locale has.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // A single char of value 3, not the digit: groups of three, which would make 1234567 read
    // 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

void expectClassicTexts() {
    EXPECT_EQ(r8Text(1.5), "1.5");
    // Has a fraction and enough integer digits for two separators, so either a decimal comma or
    // grouping would show.
    EXPECT_EQ(r8Text(1234567.25), "1234567.25");
    EXPECT_EQ(r8Text(1e-7), "1e-007");
    EXPECT_EQ(r4Text(3.14159265f), "3.141593");
    char buffer[numberTextCapacity];
    EXPECT_EQ(std::string(buffer, writeIntegerText(buffer, -1234567)), "-1234567");
}

TEST(NumberTextLocale, GlobalCppLocaleChangesNothing) {
    const std::locale saved =
        std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    // A stream takes the global locale when it is constructed, so this one must come after the
    // change. Its comma proves that the new locale is in force; without that, the checks below
    // would prove nothing.
    std::ostringstream probe;
    probe << 1.5;
    EXPECT_EQ(probe.str(), "1,5");
    expectClassicTexts();
    // The global locale belongs to the whole process, so later tests would otherwise inherit the
    // comma.
    std::locale::global(saved);
}

TEST(NumberTextLocale, CLocaleChangesNothing) {
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const char* installed = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR"}) {
        // An unknown name returns null and leaves the locale as it was, so the loop can go on to
        // the next one.
        if (std::setlocale(LC_ALL, name)) {
            installed = name;
            break;
        }
    }
    // Skipping leaves the test at once, with no locale changed and so nothing to restore.
    if (!installed) GTEST_SKIP() << "no C locale with a decimal comma is installed";
    char probe[16];
    // Confirms that the C runtime's own formatting now uses the comma, before the writers are held
    // to the point.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5") << installed;
    expectClassicTexts();
    std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace qf
