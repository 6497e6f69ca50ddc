// The readers' conversions ignore the process's locale: under a decimal-comma
// global locale, numbers still use ".", block lengths and item numbers read
// and print as in the "C" locale.
#include <clocale>
#include <locale>

#include "tests/reading/reading_fixture.h"
#include "tests/support/comma_locale.h"

namespace qf::test {
namespace {

class DecimalCommaLocaleTest : public ReadingTest {
  protected:
    void SetUp() override {
        // The C++ library's own locale of that name where it has named
        // locales (mingw-w64's has none: there the same punctuation is built).
        std::locale comma = CommaLocale();
        try {
            comma = std::locale(kDecimalCommaLocaleName);
        } catch (const std::runtime_error&) {
        }
        if (!std::setlocale(LC_ALL, kDecimalCommaLocaleName))
            GTEST_SKIP() << "the " << kDecimalCommaLocaleName
                         << " locale is not installed (setup.sh installs it)";
        ASSERT_EQ(*std::localeconv()->decimal_point, ',');
        previous = std::locale::global(comma);
        // Streams made under the new global locale.
        ReadingTest::SetUp();
    }
    void TearDown() override {
        std::locale::global(previous);
        std::setlocale(LC_ALL, "C");
    }

    std::locale previous;
};

TEST_F(DecimalCommaLocaleTest, NumbersListsAndBlocksReadAsInTheCLocale) {
    Respond("1.5,2.25;1e3\n");
    EXPECT_EQ(Joined(List(NumberType_R8).elements), "1.5|2.25|1000");
    Respond("1.5,2.25\n");
    EXPECT_EQ(Joined(List(NumberType_Any).elements), "R8:1.5|R8:2.25");
    Respond("-12.5E-1\n");
    EXPECT_EQ(Joined(Number(true).elements), "-1.25");
    Respond("#3+12ABCDEFGHIJKL");
    EXPECT_EQ(Block(NumberType_UI1, true).elements.size(), 12u);
    std::string items;
    for (int i = 1; i < 1234; ++i) items += std::to_string(i) + ",";
    Respond(items + "x\n");
    EXPECT_EQ(Unbroken(List(NumberType_R4).error.description),
              "Unexpected I/O termination or couldn't convert list item # 1234 to floating point "
              "format");
}

}  // namespace
}  // namespace qf::test
