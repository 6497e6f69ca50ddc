// Text to value: VarParseNumFromStr's NUMPARSE, VarNumFromParseNum's choice of
// type, and the exact, rounding and range rules of the VarXxxFromStr family,
// VarDateFromStr and VarBoolFromStr, called directly. The expected answers are
// the reference platform's unless a comment says why ours differ; the whole
// VariantChangeTypeEx path is covered by the recorded corpus.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "quillform/oleauto.h"
#include "tests/support/oracle_print.h"

namespace {

using qf::test::printVariant;

// Feeds literal texts to the parsing and conversion functions and compares each outcome as one
// printed string. A failure prints as its HRESULT and a success as its value, so a table row needs
// a single expected string for either. Number text first becomes a NUMPARSE and a digit array
// through VarParseNumFromStr, and VarNumFromParseNum then picks a type from them; the
// VarXxxFromStr functions go from text to value in one call. Floating-point results are printed
// with their bits, so a difference of one ulp or a lost sign of zero fails the row.
std::string hr(HRESULT h) {
    return qf::test::printHresult(h);
}
// Built by the same printer as the actual results, so both sides share one spelling. The tables
// below keep c_str() pointers into these strings, so they must outlive the tests and stay
// unmodified.
const std::string kOk = hr(S_OK);
const std::string kMismatch = hr(DISP_E_TYPEMISMATCH);
const std::string kOverflow = hr(DISP_E_OVERFLOW);

// ---- VarParseNumFromStr ---------------------------------------------------------

struct ParseCase {
    const char16_t* text;
    ULONG inFlags;
    // The most digits the parser may store. On return the same NUMPARSE field holds the number of
    // digits stored.
    int cDig;
    // "hr cDig out used shift pwr10 digits" as the platform reports them.
    const char* expected;
};

std::string parse(const ParseCase& c) {
    NUMPARSE np{};
    np.cDig = c.cDig;
    np.dwInFlags = c.inFlags;
    // Must be at least as large as the cDig of each row; the table asks for 30 at most.
    BYTE digits[64];
    // A digit counted but never written would still hold 0xEE, which prints as 'E' below and
    // stands out among decimal digits.
    std::memset(digits, 0xEE, sizeof digits);
    const HRESULT h = VarParseNumFromStr(c.text, 1033, 0, &np, digits);
    if (FAILED(h)) return hr(h);
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "%s cDig=%d out=0x%lx used=%d shift=%d pwr10=%d dig=", hr(h).c_str(), np.cDig,
                  static_cast<unsigned long>(np.dwOutFlags), np.cchUsed, np.nBaseShift, np.nPwr10);
    std::string s = buf;
    // Each byte holds one digit value, most significant first. The mask keeps the index within the
    // sixteen characters even for a byte that is no digit.
    for (int i = 0; i < np.cDig; ++i) s += "0123456789ABCDEF"[digits[i] & 15];
    return s;
}

TEST(VarParseNumFromStr, ReportsDigitsPowerAndWhatItFound) {
    // Each row in this table succeeds, so the leading S_OK is added once here; the rows start at
    // cDig.
    const std::string ok = kOk + " ";
    // The value is the digits times ten to pwr10. " -12.3400e3 " stores 1234: the trailing zeros
    // go, and 12.34e3 equals 1234 * 10^1, so the power is 1. Its 0x10913 combines the negative bit
    // with exponent 0x800, decimal point 0x100, leading minus 0x10, trailing white space 0x2 and
    // leading white space 0x1. All 12 characters are used, including both spaces.
    const ParseCase cases[] = {
        // Significant digits only: leading zeros skipped, trailing ones a power of ten.
        {u"42", NUMPRS_STD, 30, "cDig=2 out=0x0 used=2 shift=0 pwr10=0 dig=42"},
        {u"0042", NUMPRS_STD, 30, "cDig=2 out=0x0 used=4 shift=0 pwr10=0 dig=42"},
        {u"4200", NUMPRS_STD, 30, "cDig=2 out=0x0 used=4 shift=0 pwr10=2 dig=42"},
        {u"4200.0", NUMPRS_STD, 30, "cDig=2 out=0x100 used=6 shift=0 pwr10=2 dig=42"},
        {u"100.5", NUMPRS_STD, 30, "cDig=4 out=0x100 used=5 shift=0 pwr10=-1 dig=1005"},
        {u"0.0012", NUMPRS_STD, 30, "cDig=2 out=0x100 used=6 shift=0 pwr10=-4 dig=12"},
        // A zero keeps its fraction digits as its power of ten.
        {u"0", NUMPRS_STD, 30, "cDig=1 out=0x0 used=1 shift=0 pwr10=0 dig=0"},
        {u"0.000", NUMPRS_STD, 30, "cDig=1 out=0x100 used=5 shift=0 pwr10=-3 dig=0"},
        {u"0.0e5", NUMPRS_STD, 30, "cDig=1 out=0x900 used=5 shift=0 pwr10=4 dig=0"},
        // Signs, parentheses, currency, white space (NUMPRS_NEG is 0x10000).
        {u" -12.3400e3 ", NUMPRS_STD, 30, "cDig=4 out=0x10913 used=12 shift=0 pwr10=1 dig=1234"},
        {u"5-", NUMPRS_STD, 30, "cDig=1 out=0x10020 used=2 shift=0 pwr10=0 dig=5"},
        {u"+-5", NUMPRS_STD, 30, "cDig=1 out=0x10014 used=3 shift=0 pwr10=0 dig=5"},
        {u"-5+", NUMPRS_STD, 30, "cDig=1 out=0x10018 used=3 shift=0 pwr10=0 dig=5"},
        {u"( 5 )", NUMPRS_STD, 30, "cDig=1 out=0x10083 used=5 shift=0 pwr10=0 dig=5"},
        {u"(5)-", NUMPRS_STD, 30, "cDig=1 out=0x100a0 used=4 shift=0 pwr10=0 dig=5"},
        {u"$(5)$", NUMPRS_STD, 30, "cDig=1 out=0x10480 used=5 shift=0 pwr10=0 dig=5"},
        {u" $ - 5 ", NUMPRS_STD, 30, "cDig=1 out=0x10413 used=7 shift=0 pwr10=0 dig=5"},
        {u"1e5$", NUMPRS_STD, 30, "cDig=1 out=0xc00 used=4 shift=0 pwr10=5 dig=1"},
        {u"\u00A07", NUMPRS_STD, 30, "cDig=1 out=0x1 used=2 shift=0 pwr10=0 dig=7"},
        {u"\u30007\u2028", NUMPRS_STD, 30, "cDig=1 out=0x3 used=3 shift=0 pwr10=0 dig=7"},
        // Thousands separators after the first digit or the point, even in the fraction.
        {u"1,2,3,4", NUMPRS_STD, 30, "cDig=4 out=0x200 used=7 shift=0 pwr10=0 dig=1234"},
        {u"1.2,3", NUMPRS_STD, 30, "cDig=3 out=0x300 used=5 shift=0 pwr10=-2 dig=123"},
        {u"5,$", NUMPRS_STD, 30, "cDig=1 out=0x600 used=3 shift=0 pwr10=0 dig=5"},
        // Hexadecimal and octal: digits in base 16 or 8, the sign only reported.
        {u"&H1F", NUMPRS_STD, 30, "cDig=2 out=0x40 used=4 shift=4 pwr10=0 dig=1F"},
        {u"&h00ff", NUMPRS_STD, 30, "cDig=2 out=0x40 used=6 shift=4 pwr10=0 dig=FF"},
        {u"&O17", NUMPRS_STD, 30, "cDig=2 out=0x40 used=4 shift=3 pwr10=0 dig=17"},
        {u"&H1Fe5", NUMPRS_STD, 30, "cDig=4 out=0x40 used=6 shift=4 pwr10=0 dig=1FE5"},
        {u"-&H1F", NUMPRS_STD, 30, "cDig=2 out=0x10050 used=5 shift=4 pwr10=0 dig=1F"},
        {u"(&H1F)", NUMPRS_STD, 30, "cDig=2 out=0x100c0 used=6 shift=4 pwr10=0 dig=1F"},
        {u"&H0", NUMPRS_STD, 30, "cDig=1 out=0x40 used=3 shift=4 pwr10=0 dig=0"},
        // Digits beyond cDig: integer ones raise the power, NUMPRS_INEXACT (0x20000)
        // when one of them was not zero. (The platform also lowers the power for a
        // dropped fraction digit, making 123.456 read 12.345; we keep the value.)
        {u"123456", NUMPRS_STD, 5, "cDig=5 out=0x20000 used=6 shift=0 pwr10=1 dig=12345"},
        {u"123450", NUMPRS_STD, 5, "cDig=5 out=0x0 used=6 shift=0 pwr10=1 dig=12345"},
        {u"123.456", NUMPRS_STD, 5, "cDig=5 out=0x20100 used=7 shift=0 pwr10=-2 dig=12345"},
        // Without NUMPRS_USE_ALL the number may end early; the text ends at its NUL.
        {u"5x", 0, 30, "cDig=1 out=0x0 used=1 shift=0 pwr10=0 dig=5"},
        {u" 5 ", NUMPRS_LEADING_WHITE, 30, "cDig=1 out=0x1 used=2 shift=0 pwr10=0 dig=5"},
        {u"1.5e5", NUMPRS_EXPONENT, 30, "cDig=1 out=0x0 used=1 shift=0 pwr10=0 dig=1"},
        {u"5-", NUMPRS_LEADING_MINUS, 30, "cDig=1 out=0x0 used=1 shift=0 pwr10=0 dig=5"},
        {u"7\0009", NUMPRS_STD, 30, "cDig=1 out=0x0 used=1 shift=0 pwr10=0 dig=7"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(std::u16string(c.text).size());
        // The loop variable is a reference into the array, so the pointer difference is the row
        // number.
        EXPECT_EQ(parse(c), ok + c.expected)
            << "text #" << (&c - cases) << " flags 0x" << std::hex << c.inFlags;
    }
}

TEST(VarParseNumFromStr, RefusesWhatIsNoNumber) {
    // Near misses of accepted forms: a sign on both sides, unbalanced or doubled parentheses, an
    // exponent without digits, a separator before the first digit, and prefixes with no digit or
    // with one outside the base. Full-width and Arabic-Indic digits are refused as well.
    const char16_t* refused[] = {
        u"",      u" ",     u"-",      u"+",     u".",     u"$",          u"()",      u"abc",
        u"12abc", u"x42",   u",5",     u"-,5",   u"$,5",   u"--5",        u"++5",     u"-5-",
        u"+5+",   u"-5 -",  u"((5))",  u"(5",    u"5)",    u"(5 ",        u"1e",      u"1e+",
        u"1e 5",  u"1 e5",  u"e5",     u".e5",   u"1e5.5", u"1e5e5",      u"1d5",     u"$1e5",
        u"$$5",   u"5$5",   u"1..5",   u"1.5.5", u"1 000", u"5\u00A0000", u"\uFF11",  u"\u0661",
        u"&",     u"&H",    u"&O",     u"&17",   u"&B101", u"&O8",        u"&HG",     u"&H-1F",
        u"&H 1F", u"&H1F$", u"&H1F.5", u"&H1,F", u"$&H1F", u"0x1F",       u"\u00017",
        // An 'e' without digits spoils the number even when it need not be used up.
    };
    for (const char16_t* text : refused) {
        // The fields are cDig, dwInFlags, dwOutFlags, cchUsed, nBaseShift and nPwr10. The
        // structure carries both input and output, so each text starts with a fresh one.
        NUMPARSE np{30, NUMPRS_STD, 0, 0, 0, 0};
        BYTE digits[30];
        EXPECT_EQ(hr(VarParseNumFromStr(text, 1033, 0, &np, digits)), kMismatch)
            << "text of " << std::u16string(text).size() << " units, #" << (&text - refused);
        EXPECT_EQ(np.cchUsed, 0);
    }
    // 0x0FFF is NUMPRS_STD without NUMPRS_USE_ALL (0x1000). Stopping early would be allowed here,
    // yet "4E" is refused and not read as 4 with one character used.
    NUMPARSE np{30, 0x0FFF, 0, 0, 0, 0};
    BYTE digits[30];
    EXPECT_EQ(hr(VarParseNumFromStr(u"4E", 1033, 0, &np, digits)), kMismatch);
}

TEST(VarParseNumFromStr, ChecksItsArguments) {
    NUMPARSE np{30, NUMPRS_STD, 0, 0, 0, 0};
    BYTE digits[30];
    EXPECT_EQ(hr(VarParseNumFromStr(u"5", 1033, 0, nullptr, digits)), hr(E_INVALIDARG));
    EXPECT_EQ(hr(VarParseNumFromStr(u"5", 1033, 0, &np, nullptr)), hr(E_INVALIDARG));
    // With no room for even one digit the answer is a type mismatch, not an invalid argument.
    np.cDig = 0;
    EXPECT_EQ(hr(VarParseNumFromStr(u"5", 1033, 0, &np, digits)), kMismatch);
    // A null string is the empty string; more hexadecimal digits than cDig overflow.
    np.cDig = 30;
    EXPECT_EQ(hr(VarParseNumFromStr(nullptr, 1033, 0, &np, digits)), kMismatch);
    np.cDig = 5;
    // Six digits do not fit in five. A dropped decimal digit can be made up for by raising the
    // power of ten, but a dropped hexadecimal digit is worth a factor of 16, which nPwr10 cannot
    // express.
    EXPECT_EQ(hr(VarParseNumFromStr(u"&H123456", 1033, 0, &np, digits)), kOverflow);
}

// Every LCID reads with the US English conventions.
TEST(VarParseNumFromStr, ReadsEveryLocaleAsUsEnglish) {
    // German (1031) and French (1036) write the decimal point as a comma, so "1,234.5" would not
    // read this way under their own conventions.
    for (LCID lcid : {1031u, 1036u, 2057u, 0x400u, 0x800u, 0u, 0x7Fu}) {
        // Built anew for each locale because a successful call replaces cDig, here with 5.
        NUMPARSE np{30, NUMPRS_STD, 0, 0, 0, 0};
        BYTE digits[30];
        ASSERT_EQ(hr(VarParseNumFromStr(u"1,234.5", lcid, 0, &np, digits)), kOk) << lcid;
        EXPECT_EQ(np.cDig, 5);
        // 12345 * 10^-1 gives 1234.5.
        EXPECT_EQ(np.nPwr10, -1);
    }
}

// ---- VarNumFromParseNum ---------------------------------------------------------

std::string number(const char16_t* text, ULONG bits) {
    // cDig is the capacity of the digit array, so the two 64s must change together.
    NUMPARSE np{64, NUMPRS_STD, 0, 0, 0, 0};
    BYTE digits[64];
    HRESULT h = VarParseNumFromStr(text, 1033, 0, &np, digits);
    // The prefix tells a text that did not parse from a refusal by VarNumFromParseNum with the
    // same HRESULT.
    if (FAILED(h)) return "parse " + hr(h);
    VARIANT v;
    VariantInit(&v);
    h = VarNumFromParseNum(&np, digits, bits, &v);
    return FAILED(h) ? hr(h) : printVariant(v);
}

TEST(VarNumFromParseNum, ChoosesTheFirstAllowedTypeThatHoldsTheValue) {
    constexpr ULONG kAll = 0xFFFFFFFF;
    constexpr ULONG kI2I4R4R8Cy = VTBIT_I2 | VTBIT_I4 | VTBIT_R4 | VTBIT_R8 | VTBIT_CY;
    struct Case {
        const char16_t* text;
        // A set of types, bit n standing for VARTYPE n. With all bits set, 40000 passes over I1,
        // UI1 and I2, whose maximum is 32767, and lands in UI2; with I2 as the only choice it
        // overflows. When only integer types are allowed, 2.5 is rounded to the even 2 and does
        // not fail.
        ULONG bits;
        const char* expected;
    } cases[] = {
        // Integers: the smallest integer type, then R4, R8, CY, DECIMAL.
        {u"5", kAll, "vt=16(I1) val=5"},
        {u"200", kAll, "vt=17(UI1) val=200"},
        {u"-200", kAll, "vt=2(I2) val=-200"},
        {u"40000", kAll, "vt=18(UI2) val=40000"},
        {u"3000000000", kAll, "vt=19(UI4) val=3000000000"},
        {u"-3000000000", kAll, "vt=20(I8) val=-3000000000"},
        {u"1e19", kAll, "vt=21(UI8) val=10000000000000000000"},
        {u"2e19", kAll, "vt=4(R4) val=0x5f8ac723(1.9999999961012896e+19)"},
        {u"5000000000", kI2I4R4R8Cy, "vt=4(R4) val=0x4f9502f9(5000000000)"},
        // Correctly rounded; the platform is one ulp above.
        {u"1e39", VTBIT_R4 | VTBIT_R8, "vt=5(R8) val=0x48078287f49c4a1d(9.9999999999999994e+38)"},
        {u"5", VTBIT_CY | VTBIT_DECIMAL, "vt=6(CY) val=5.0000"},
        // The platform answers 1000000000 here, a digit string cut short.
        {u"1e19", VTBIT_CY | VTBIT_DECIMAL, "vt=14(DECIMAL) val=10000000000000000000"},
        {u"5000000000", VTBIT_I2 | VTBIT_DECIMAL, "vt=14(DECIMAL) val=5000000000"},
        {u"40000", VTBIT_I2, kOverflow.c_str()},
        // Fractions: R4, R8, CY, DECIMAL; the integers (rounded) when none is allowed.
        {u"2.5", kAll, "vt=4(R4) val=0x40200000(2.5)"},
        {u"2.5", VTBIT_R8 | VTBIT_CY, "vt=5(R8) val=0x4004000000000000(2.5)"},
        {u"2.5", VTBIT_I2 | VTBIT_DECIMAL, "vt=14(DECIMAL) val=2.5"},
        {u"2.5", VTBIT_I1 | VTBIT_UI1 | VTBIT_UI2, "vt=16(I1) val=2"},
        {u"1.5e-50", VTBIT_I2 | VTBIT_I4 | VTBIT_R4, kOverflow.c_str()},
        // Correctly rounded; the platform is one ulp below.
        {u"1.5e-50", VTBIT_R4 | VTBIT_R8, "vt=5(R8) val=0x359672dbb81f8a17(1.5e-50)"},
        // Hexadecimal: bit patterns, DECIMAL before R4 and R8.
        {u"&HFF", kAll, "vt=16(I1) val=-1"},
        {u"&HFFFF", kAll, "vt=2(I2) val=-1"},
        {u"&HFFFF", VTBIT_I1 | VTBIT_UI1 | VTBIT_UI2, "vt=18(UI2) val=65535"},
        {u"&HFFFFFFFF", VTBIT_I2 | VTBIT_I4, "vt=3(I4) val=-1"},
        {u"&H1FFFFFFFF", kAll, "vt=20(I8) val=8589934591"},
        {u"&HFF", VTBIT_R4 | VTBIT_DECIMAL, "vt=14(DECIMAL) val=255"},
        // The platform overflows here while it gives I4 -1 (see VarR8FromStr).
        {u"&HFFFFFFFF", VTBIT_R8, "vt=5(R8) val=0xbff0000000000000(-1)"},
        {u"5", 1u << VT_DATE, kOverflow.c_str()},  // no number type allowed
    };
    for (const Case& c : cases)
        EXPECT_EQ(number(c.text, c.bits), c.expected)
            << "case #" << (&c - cases) << " bits 0x" << std::hex << c.bits;
}

TEST(VarNumFromParseNum, ChecksItsArguments) {
    // Describes the single digit 5 as if already parsed: one digit stored, one character used,
    // base ten and power zero.
    NUMPARSE np{1, NUMPRS_STD, 0, 1, 0, 0};
    BYTE digit = 5;
    VARIANT v;
    VariantInit(&v);
    // Each of these calls passes one null pointer and otherwise valid arguments, so the error can
    // only come from that pointer.
    EXPECT_EQ(hr(VarNumFromParseNum(nullptr, &digit, VTBIT_I4, &v)), hr(E_INVALIDARG));
    EXPECT_EQ(hr(VarNumFromParseNum(&np, nullptr, VTBIT_I4, &v)), hr(E_INVALIDARG));
    EXPECT_EQ(hr(VarNumFromParseNum(&np, &digit, VTBIT_I4, nullptr)), hr(E_INVALIDARG));
    digit = 10;  // no decimal digit
    EXPECT_EQ(hr(VarNumFromParseNum(&np, &digit, VTBIT_I4, &v)), hr(E_INVALIDARG));
    np.nBaseShift = 4;  // but a hexadecimal one
    // A base shift of 4 means four bits for each digit, which admits values up to 15, so the byte
    // just refused now counts as 10.
    EXPECT_EQ(hr(VarNumFromParseNum(&np, &digit, VTBIT_I4, &v)), kOk);
    EXPECT_EQ(printVariant(v), "vt=3(I4) val=10");
}

// ---- VarXxxFromStr --------------------------------------------------------------

// One conversion, printed as the corpus prints a VARIANT, or the failure.
template <typename Out>
std::string convert(HRESULT (*fn)(LPCOLESTR, LCID, ULONG, Out*), const char16_t* text, VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    Out out{};
    const HRESULT h = fn(text, 1033, 0, &out);
    if (FAILED(h)) return hr(h);
    // A DECIMAL covers the whole VARIANT from its first byte, while other values belong in the
    // value union, reached here through llVal. Copying a DECIMAL to the union's address would
    // misplace its fields and run past the end.
    std::memcpy(vt == VT_DECIMAL ? static_cast<void*>(&v) : static_cast<void*>(&v.llVal), &out,
                sizeof out);
    // Must follow the copy: a DECIMAL's reserved word shares its place with vt, so the copy
    // overwrites a tag set earlier.
    v.vt = vt;
    return printVariant(v);
}

// Shared by the conversion tables and the date tables; expected is a printed value or a printed
// HRESULT.
struct TextCase {
    const char16_t* text;
    const char* expected;
};

// Out is deduced from the function and vt is passed separately. They must name the same type,
// because convert copies raw bytes and then labels them with vt.
template <typename Out>
void expectAll(HRESULT (*fn)(LPCOLESTR, LCID, ULONG, Out*), VARTYPE vt,
               std::initializer_list<TextCase> cases) {
    for (const TextCase& c : cases)
        EXPECT_EQ(convert(fn, c.text, vt), c.expected)
            << "vt " << vt << ", case #" << (&c - cases.begin());
}

TEST(VarIntegerFromStr, RoundsToTheNearestTiesToEven) {
    // "2.5000000000000001" must give 3 although the nearest double is exactly 2.5, so the tie has
    // to be judged on the decimal text. At the edges, -2147483648.5 rounds to the even minimum and
    // fits, while 2147483647.5 rounds to 2147483648 and overflows.
    expectAll(VarI4FromStr, VT_I4,
              {{u"2.5", "vt=3(I4) val=2"},
               {u"3.5", "vt=3(I4) val=4"},
               {u"-2.5", "vt=3(I4) val=-2"},
               {u"0.5", "vt=3(I4) val=0"},
               {u"1.5", "vt=3(I4) val=2"},
               {u"-0.5", "vt=3(I4) val=0"},
               {u"-0.6", "vt=3(I4) val=-1"},
               {u"2.5000000000000001", "vt=3(I4) val=3"},
               {u"0.49999999999999999", "vt=3(I4) val=0"},
               // Exact decimal arithmetic: the platform rounds 0.09 and 6E-9 up to 1.
               {u".09", "vt=3(I4) val=0"},
               {u"6E-9", "vt=3(I4) val=0"},
               {u"$1,234.56", "vt=3(I4) val=1235"},
               {u"(12)", "vt=3(I4) val=-12"},
               {u"1e5", "vt=3(I4) val=100000"},
               {u"0E59", "vt=3(I4) val=0"},
               {u"-2147483648.5", "vt=3(I4) val=-2147483648"},
               {u"2147483647.5", kOverflow.c_str()},
               {u"2147483648", kOverflow.c_str()},
               {u"abc", kMismatch.c_str()},
               {u"", kMismatch.c_str()},
               {nullptr, kMismatch.c_str()}});
    // The range applies to the rounded value: -0.5 becomes 0 and fits an unsigned type, -0.6
    // becomes -1 and does not. Likewise 254.5 gives 254, but 255.5 gives 256.
    expectAll(VarUI1FromStr, VT_UI1,
              {{u"255", "vt=17(UI1) val=255"},
               {u"254.5", "vt=17(UI1) val=254"},
               {u"255.5", kOverflow.c_str()},
               {u"-0.5", "vt=17(UI1) val=0"},
               {u"-0.6", kOverflow.c_str()}});
    // Both are ties that go to the even neighbour: -128.5 to -128, which fits, and 127.5 to 128,
    // which does not.
    expectAll(VarI1FromStr, VT_I1,
              {{u"-128.5", "vt=16(I1) val=-128"}, {u"127.5", kOverflow.c_str()}});
    expectAll(VarI2FromStr, VT_I2,
              {{u"-32768", "vt=2(I2) val=-32768"}, {u"32767.5", kOverflow.c_str()}});
    expectAll(VarUI2FromStr, VT_UI2,
              {{u"65535", "vt=18(UI2) val=65535"}, {u"-1", kOverflow.c_str()}});
    // 4294967294.5 falls to the even 4294967294; 4294967295.5 rises to 2^32, one more than the
    // type holds.
    expectAll(
        VarUI4FromStr, VT_UI4,
        {{u"4294967294.5", "vt=19(UI4) val=4294967294"}, {u"4294967295.5", kOverflow.c_str()}});
}

TEST(VarIntegerFromStr, Keeps64BitIntegersExact) {
    // 9007199254740993 is 2^53 + 1, which no double can hold, so a route through a double would
    // change its last digit.
    expectAll(VarI8FromStr, VT_I8,
              {{u"9007199254740993", "vt=20(I8) val=9007199254740993"},
               {u"9223372036854775807", "vt=20(I8) val=9223372036854775807"},
               {u"-9223372036854775808", "vt=20(I8) val=-9223372036854775808"},
               {u"9223372036854775807.5", kOverflow.c_str()},
               {u"-9223372036854775809", kOverflow.c_str()}});
    // The first two rows are 2^64 - 1 and 2^64, the largest value that fits and the first that
    // does not.
    expectAll(VarUI8FromStr, VT_UI8,
              {{u"18446744073709551615", "vt=21(UI8) val=18446744073709551615"},
               {u"18446744073709551616", kOverflow.c_str()},
               {u"123456789012345678901234567890", kOverflow.c_str()}});
}

TEST(VarIntegerFromStr, ReadsHexadecimalAsBitPatterns) {
    // Hexadecimal digits fill the target's bits with no regard to sign: &H80 is the pattern of
    // -128. &H100 needs a ninth bit and overflows.
    expectAll(VarI1FromStr, VT_I1,
              {{u"&H80", "vt=16(I1) val=-128"},
               {u"&HFF", "vt=16(I1) val=-1"},
               {u"&H100", kOverflow.c_str()}});
    expectAll(VarI2FromStr, VT_I2,
              {{u"&HFFFF", "vt=2(I2) val=-1"},
               {u"&O177777", "vt=2(I2) val=-1"},
               {u"&H10000", kOverflow.c_str()}});
    // &HFFFF is 65535 here but -1 for I2 above: the target's width decides which bit is the sign,
    // and a shorter pattern is not sign-extended.
    expectAll(VarI4FromStr, VT_I4,
              {{u"&HFFFF", "vt=3(I4) val=65535"},
               {u"&HFFFFFFFF", "vt=3(I4) val=-1"},
               {u"-&H1", "vt=3(I4) val=1"},  // the sign is not applied
               {u"&H100000000", kOverflow.c_str()}});
    expectAll(VarI8FromStr, VT_I8,
              {{u"&H8000000000000000", "vt=20(I8) val=-9223372036854775808"},
               // Every 64-bit pattern; the platform overflows on some near 2^64, as here.
               {u"&HFFFFFFFFFFFFFFFF", "vt=20(I8) val=-1"},
               {u"&H10000000000000000", kOverflow.c_str()}});
    // The octal limit is a 1 followed by 21 sevens, 1 + 21 * 3 = 64 bits, all set.
    expectAll(VarUI8FromStr, VT_UI8,
              {{u"&HFFFFFFFFFFFFFFFF", "vt=21(UI8) val=18446744073709551615"},
               {u"&O1777777777777777777777", "vt=21(UI8) val=18446744073709551615"},
               {u"&O2000000000000000000000", kOverflow.c_str()}});
}

// The two texts near 2.47e-324 lie on either side of half the smallest subnormal, so one rounds up
// to it and the other down to zero. Too small a number succeeds as a zero that keeps its sign,
// whereas too large a number is an error.
TEST(VarR8FromStr, RoundsCorrectly) {
    // The platform is off by an ulp or more on many of these (1E308 is one below),
    // overflows on the largest double and reads the smallest subnormals as zero.
    expectAll(
        VarR8FromStr, VT_R8,
        {{u"1E308", "vt=5(R8) val=0x7fe1ccf385ebc8a0(1e+308)"},
         {u"4.30E-14", "vt=5(R8) val=0x3d2834f3fd86dbad(4.3e-14)"},
         {u"9223372036854775807", "vt=5(R8) val=0x43e0000000000000(9.2233720368547758e+18)"},
         {u"0.1", "vt=5(R8) val=0x3fb999999999999a(0.10000000000000001)"},
         {u"1.7976931348623157e308", "vt=5(R8) val=0x7fefffffffffffff(1.7976931348623157e+308)"},
         {u"4.9e-324", "vt=5(R8) val=0x0000000000000001(4.9406564584124654e-324)"},
         {u"2.4703282292062328e-324", "vt=5(R8) val=0x0000000000000001(4.9406564584124654e-324)"},
         {u"2.4703282292062327e-324", "vt=5(R8) val=0x0000000000000000(0)"},
         {u"-1e-400", "vt=5(R8) val=0x8000000000000000(-0)"},
         {u"-0", "vt=5(R8) val=0x8000000000000000(-0)"},
         {u"1.7976931348623159e308", kOverflow.c_str()},
         {u"1E309", kOverflow.c_str()},
         {u"1e99999999999", kOverflow.c_str()},
         {u"1e-99999999999", "vt=5(R8) val=0x0000000000000000(0)"},
         // Hexadecimal is a 32-bit I4 pattern for R8.
         {u"&HFFFFFFFF", "vt=5(R8) val=0xbff0000000000000(-1)"},
         {u"&H7FFFFFFF", "vt=5(R8) val=0x41dfffffffc00000(2147483647)"},
         {u"&H100000000", kOverflow.c_str()}});
}

TEST(VarR8FromStr, RoundsLongTextsCorrectly) {
    // A midpoint between two doubles, then one digit above it far beyond the
    // digits kept: only the sticky rest decides.
    const std::u16string half = u"9007199254740993";
    // The text lies halfway between 9007199254740992 and 9007199254740994, and the tie goes to the
    // one with the even significand.
    EXPECT_EQ(convert(VarR8FromStr, half.c_str(), VT_R8),
              "vt=5(R8) val=0x4340000000000000(9007199254740992)");
    // The deciding 1 is digit 901 after the point. A reader that forgets nonzero digits it has no
    // room for would see the tie again and answer 9007199254740992.
    const std::u16string above = half + u"." + std::u16string(900, u'0') + u"1";
    EXPECT_EQ(convert(VarR8FromStr, above.c_str(), VT_R8),
              "vt=5(R8) val=0x4340000000000001(9007199254740994)");
}

TEST(VarR4FromStr, RoundsCorrectlyWithinItsRange) {
    // 3.4028235E38 is slightly above the largest float but nearer to it than to the next step, so
    // it rounds down and fits. A nonzero value that would round to zero as a float is reported as
    // an overflow.
    expectAll(VarR4FromStr, VT_R4,
              {{u"1E-07", "vt=4(R4) val=0x33d6bf95(1.0000000116860974e-07)"},
               {u"3.4028235E38", "vt=4(R4) val=0x7f7fffff(3.4028234663852886e+38)"},
               {u"3.5E38", kOverflow.c_str()},
               // The nearest float, the smallest subnormal; the platform overflows.
               {u"1e-45", "vt=4(R4) val=0x00000001(1.4012984643248171e-45)"},
               // R8 sees it, R4 cannot hold it: out of range, as on the platform...
               {u"1e-46", kOverflow.c_str()},
               {u"2E-310", kOverflow.c_str()},
               // ...while what even R8 reads as zero is zero.
               {u"1e-400", "vt=4(R4) val=0x00000000(0)"},
               {u"-0.0", "vt=4(R4) val=0x80000000(-0)"}});
}

TEST(VarCyFromStr, IsExactWithTiesToEven) {
    // The platform goes through a double: 0.00005 becomes 0.0001 there, and the
    // limits overflow. It also overflows on every hexadecimal number.
    expectAll(VarCyFromStr, VT_CY,
              {{u"0.00005", "vt=6(CY) val=0.0000"},
               {u"0.00015", "vt=6(CY) val=0.0002"},
               {u"0.00025", "vt=6(CY) val=0.0002"},
               {u"-0.00015", "vt=6(CY) val=-0.0002"},
               {u"12345678901234.56785", "vt=6(CY) val=12345678901234.5678"},
               {u"922337203685477.5807", "vt=6(CY) val=922337203685477.5807"},
               {u"-922337203685477.5808", "vt=6(CY) val=-922337203685477.5808"},
               {u"922337203685477.58075", kOverflow.c_str()},
               {u"$1,234.56", "vt=6(CY) val=1234.5600"},
               {u"&H1F", "vt=6(CY) val=31.0000"},
               {u"&HFFFFFFFF", "vt=6(CY) val=-1.0000"}});
}

// A DECIMAL is a 96-bit integer with up to 28 decimal places. 7.92281625142643375935439503355
// rounded to 28 places would need the integer 79228162514264337593543950336, one above the limit,
// so it is rounded to 27 places, directly from the text. Zero texts differ too: "-0.0" keeps its
// sign and its place, "-0" gives a plain 0. &HFFFFFFFF reads as 4294967295 here, not as -1.
TEST(VarDecFromStr, RoundsToWhatADecimalHolds) {
    expectAll(
        VarDecFromStr, VT_DECIMAL,
        {{u"79228162514264337593543950335", "vt=14(DECIMAL) val=79228162514264337593543950335"},
         {u"79228162514264337593543950336", kOverflow.c_str()},
         {u"79228162514264337593543950334.5", "vt=14(DECIMAL) val=79228162514264337593543950334"},
         {u"0.1234567890123456789012345678901234567890",
          "vt=14(DECIMAL) val=0.1234567890123456789012345679"},
         {u"7.92281625142643375935439503355", "vt=14(DECIMAL) val=7.922816251426433759354395034"},
         {u"0.00000000000000000000000000005", "vt=14(DECIMAL) val=0.0000000000000000000000000000"},
         {u"0.00000000000000000000000000015", "vt=14(DECIMAL) val=0.0000000000000000000000000002"},
         {u"1e-400", "vt=14(DECIMAL) val=0.0000000000000000000000000000"},
         {u"2.50", "vt=14(DECIMAL) val=2.5"},
         {u"0.0", "vt=14(DECIMAL) val=0.0"},
         {u"-0.0", "vt=14(DECIMAL) val=-0.0"},
         {u"-0", "vt=14(DECIMAL) val=0"},
         {u"&HFFFFFFFF", "vt=14(DECIMAL) val=4294967295"},
         {u"1e30", kOverflow.c_str()}});
}

TEST(VarDecFromStr, LeavesTheReservedWordZero) {
    DECIMAL d;
    // Fills each byte with a nonzero value, so a field the function leaves unwritten shows up
    // below.
    std::memset(&d, 0xAB, sizeof d);
    ASSERT_EQ(hr(VarDecFromStr(u"-1.5", 1033, 0, &d)), kOk);
    // This word lies where a VARIANT keeps vt, so leftover bits here would look like a type tag.
    EXPECT_EQ(d.wReserved, 0);
    EXPECT_EQ(d.scale, 1);
    EXPECT_EQ(d.sign, DECIMAL_NEG);
    EXPECT_EQ(d.Hi32, 0u);
    // -1.5 is stored as the integer 15 with scale 1, 15 / 10, and the sign apart from the
    // magnitude.
    EXPECT_EQ(d.Lo64, 15u);
}

TEST(VarXxxFromStr, RejectANullResultPointer) {
    // The texts in this test are valid for their functions, which leaves the null result pointer
    // as the only cause of failure.
    EXPECT_EQ(hr(VarI4FromStr(u"1", 1033, 0, nullptr)), hr(E_INVALIDARG));
    EXPECT_EQ(hr(VarR8FromStr(u"1", 1033, 0, nullptr)), hr(E_INVALIDARG));
    EXPECT_EQ(hr(VarDecFromStr(u"1", 1033, 0, nullptr)), hr(E_INVALIDARG));
    EXPECT_EQ(hr(VarDateFromStr(u"1/1/2000", 1033, 0, nullptr)), hr(E_INVALIDARG));
    EXPECT_EQ(hr(VarBoolFromStr(u"True", 1033, 0, nullptr)), hr(E_INVALIDARG));
}

// ---- VarBoolFromStr ---------------------------------------------------------------

TEST(VarBoolFromStr, ReadsTheNamesAndNumbers) {
    // A number is true when it is not zero as a double, with no rounding to an integer first: 0.4
    // and 2E-310 are true, but 1e-400 already reads as zero and is false. Names match in either
    // case but without surrounding spaces, which numbers may have; the forms with '#' match in
    // capitals only.
    expectAll(VarBoolFromStr, VT_BOOL,
              {{u"True", "vt=11(BOOL) val=-1"},
               {u"tRuE", "vt=11(BOOL) val=-1"},
               {u"FALSE", "vt=11(BOOL) val=0"},
               {u"#TRUE#", "vt=11(BOOL) val=-1"},
               {u"#FALSE#", "vt=11(BOOL) val=0"},
               {u"True\0x", "vt=11(BOOL) val=-1"},
               {u"0", "vt=11(BOOL) val=0"},
               {u" -0.0 ", "vt=11(BOOL) val=0"},
               {u"0.4", "vt=11(BOOL) val=-1"},
               {u"(1)", "vt=11(BOOL) val=-1"},
               {u"&H80000000", "vt=11(BOOL) val=-1"},
               {u"1e-400", "vt=11(BOOL) val=0"},
               {u"2E-310", "vt=11(BOOL) val=-1"},
               {u"1E309", kOverflow.c_str()},
               {u"&H100000000", kOverflow.c_str()},
               {u" True", kMismatch.c_str()},
               {u"True ", kMismatch.c_str()},
               {u"#true#", kMismatch.c_str()},
               {u"#TRUE", kMismatch.c_str()},
               {u"Yes", kMismatch.c_str()},
               {u"T", kMismatch.c_str()},
               {u"", kMismatch.c_str()},
               {u"1/1/2000", kMismatch.c_str()},
               {nullptr, kMismatch.c_str()}});
    // The US English names under every flag and LCID.
    for (ULONG flags : {0x0u, 0x1u, 0x2u, 0x4u, 0x10u}) {
        // Starts as false for each flag value, so the check below proves that the call stored a
        // result.
        VARIANT_BOOL b = 0;
        EXPECT_EQ(hr(VarBoolFromStr(u"True", 1031, flags, &b)), kOk);
        EXPECT_EQ(b, VARIANT_TRUE);
        // The German word is refused even under the German LCID 1031.
        EXPECT_EQ(hr(VarBoolFromStr(u"Wahr", 1031, flags, &b)), kMismatch);
    }
}

// ---- VarDateFromStr ---------------------------------------------------------------

std::string date(const char16_t* text) {
    // A preset that differs from zero, the serial number of 30 December 1899 and of midnight.
    DATE d = -1;
    const HRESULT h = VarDateFromStr(text, 1033, 0, &d);
    if (FAILED(h)) return hr(h);
    char buf[64];
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // The bits settle equality, and 17 significant digits are enough to identify a double in a
    // failure message.
    std::snprintf(buf, sizeof buf, "0x%016llx(%.17g)", static_cast<unsigned long long>(bits), d);
    return buf;
}

TEST(VarDateFromStr, ReadsDatesInTheUsOrders) {
    // Where several orders could apply, the first that gives a real date wins. "13/12/11" cannot
    // be M/D/Y, so Y/M/D makes it 11 December 2013. In "13/14/7" the 14 is no month either, which
    // rules out Y/M/D and D/M/Y and leaves Y/D/M, 14 July 2013. The number in parentheses counts
    // days from 30 December 1899.
    const TextCase cases[] = {
        {u"1/1/2000", "0x40e1d5c000000000(36526)"},
        {u"12/30/1899", "0x0000000000000000(0)"},
        {u"12/31/1899", "0x3ff0000000000000(1)"},
        {u"1-2-2000", "0x40e1d5e000000000(36527)"},
        {u"2000-01-01", "0x40e1d5c000000000(36526)"},
        {u"2000/1/2", "0x40e1d5e000000000(36527)"},
        {u"13/1/2000", "0x40e1d74000000000(36538)"},  // D/M/Y when M/D/Y cannot be
        {u"13/12/11", "0x40e4526000000000(41619)"},   // Y/M/D before D/M/Y
        {u"13/14/7", "0x40e43fa000000000(41469)"},    // Y/D/M
        {u"1/2/3", "0x40e25ee000000000(37623)"},
        {u"99-1-1", "0x40e1a82000000000(36161)"},
        {u"001/002/02000", "0x40e1d5e000000000(36527)"},
        {u"12/2000", "0x40e1ffa000000000(36861)"},  // M/Y: the first day
        {u"2000/12", "0x40e1ffa000000000(36861)"},
        {u"1/1/100", "0xc124103400000000(-657434)"},
        {u"12/31/9999", "0x4146924080000000(2958465)"},
        {u"2/29/2000", "0x40e1dd2000000000(36585)"},
        {u"Jan 1, 2000", "0x40e1d5c000000000(36526)"},
        {u"1-Jan-2000", "0x40e1d5c000000000(36526)"},
        {u"2000 1 Jan", "0x40e1d5c000000000(36526)"},
        {u"january 1 2000", "0x40e1d5c000000000(36526)"},
        {u"1Jan2000", "0x40e1d5c000000000(36526)"},
        {u"1 Jan Feb", "0x40e203a000000000(36893)"},  // Y/M/D: 2001-01-02
        {u"Jan Feb 1", "0x40e203a000000000(36893)"},
        {u"Monday, January 3, 2000", "0x40e1d60000000000(36528)"},
        {u"Sun Jan 3 2000", "0x40e1d60000000000(36528)"},  // weekday names are not checked
        {u",1/2/2000", "0x40e1d5e000000000(36527)"},
        {u"1,2,,2000", "0x40e1d5e000000000(36527)"},
        {u"1/2/2000, ", "0x40e1d5e000000000(36527)"},
        {u"1/2/2000 Mon", "0x40e1d5e000000000(36527)"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(date(c.text), c.expected) << "case #" << (&c - cases);
}

TEST(VarDateFromStr, PivotsTwoDigitYearsAtFifty) {
    // Years 0 to 49 fall in 2000 to 2049 and years 50 to 99 in 1950 to 1999; these four rows hold
    // both ends of each range.
    EXPECT_EQ(date(u"1/1/00"), "0x40e1d5c000000000(36526)");
    EXPECT_EQ(date(u"1/1/49"), "0x40ea930000000000(54424)");
    EXPECT_EQ(date(u"1/1/50"), "0x40d1d60000000000(18264)");
    EXPECT_EQ(date(u"1/1/99"), "0x40e1a82000000000(36161)");
    EXPECT_EQ(date(u"1/1/0099"), "0x40e1a82000000000(36161)");  // by value, not by digits
    // 32 is no day of a month, so the pair is read as month and year instead of a day in the
    // current year.
    EXPECT_EQ(date(u"1/32"), "0x40e78ac000000000(48214)");      // M/Y: January 2032
}

TEST(VarDateFromStr, ReadsTimesWithAmAndPm) {
    // A time is a fraction of a day: 12:30:45 is 45045 / 86400 seconds. "2.5" is 2:05, 125 / 1440
    // minutes, not two and a half. AM and PM change only hours that fit them: 12 AM is 0 and 0 PM
    // is 12, while 13 stays 13 with either. For 29 December 1899, day -1, six hours are
    // subtracted, giving -1.25.
    const TextCase cases[] = {
        {u"12:00", "0x3fe0000000000000(0.5)"},
        {u"0:00", "0x0000000000000000(0)"},
        {u"23:59:59", "0x3fefffe7ba375f32(0.99998842592592596)"},
        {u"12:30:45", "0x3fe0aeeeeeeeeeef(0.52135416666666667)"},
        {u"12.30", "0x3fe0aaaaaaaaaaab(0.52083333333333337)"},  // '.' joins a time too
        {u"2.5", "0x3fb638e38e38e38e(0.086805555555555552)"},
        {u"12 : 00", "0x3fe0000000000000(0.5)"},
        {u"1::2", "0x3fa60b60b60b60b6(0.043055555555555555)"},
        {u"12:00 PM", "0x3fe0000000000000(0.5)"},
        {u"12:00 AM", "0x0000000000000000(0)"},
        {u"12 AM", "0x0000000000000000(0)"},
        {u"0 PM", "0x3fe0000000000000(0.5)"},
        {u"13 PM", "0x3fe1555555555555(0.54166666666666663)"},
        {u"13:00 AM", "0x3fe1555555555555(0.54166666666666663)"},
        {u"3am", "0x3fc0000000000000(0.125)"},
        {u"1:02,AM", "0x3fa60b60b60b60b6(0.043055555555555555)"},
        {u"1/1/2000 12:00:00 PM", "0x40e1d5d000000000(36526.5)"},
        {u"3 PM 1/1/2000", "0x40e1d5d400000000(36526.625)"},
        {u"15:00 1/1/2000", "0x40e1d5d400000000(36526.625)"},
        {u"2000-01-01 12:00:00", "0x40e1d5d000000000(36526.5)"},
        {u"1/2/2000 1.2", "0x40e1d5e160b60b60(36527.04305555555)"},
        {u"3:00/1/2/2000", kMismatch.c_str()},  // three '/'
        // Before 30 December 1899 the time counts away from zero.
        {u"12/29/1899 6:00", "0xbff4000000000000(-1.25)"},
        {u"1/1/100 23:59:59", "0xc1241035fffe7ba4(-657434.99998842599)"},
        {u"12/31/9999 23:59:59", "0x41469240ffff9ee9(2958465.999988426)"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(date(c.text), c.expected) << "case #" << (&c - cases);
}

TEST(VarDateFromStr, RefusesWhatIsNoDateOrTime) {
    // Many rows differ slightly from an accepted text. A trailing comma is refused although a
    // comma and a space pass, and month names must be whole or three letters, so "Sept" fails. A
    // dot joins the parts of a time but not of a date. A time may stand before or after a date but
    // not between its parts, and AM or PM needs an hour directly before it. 24:00 and fractions of
    // a second are refused.
    const char16_t* refused[] = {
        u"",
        u" ",
        u"0",
        u"1",
        u"36526",
        u"abc",
        u"Jan",
        u"Mon",
        u"Mon 3",
        u"PM",
        u"PM 3",
        u"1/1/2000 PM",
        u"AM 1/1/2000",
        u"3:00 PM PM",
        u"1/1/2000 AM 3:00",
        u"#1/1/2000#",
        u"1/1/10000",
        u"2/30/2000",
        u"2/29/1900",
        u"2/29/2001",
        u"0/1/2000",
        u"1/0/2000",
        u"13/13",
        u"1.2.2000",
        u"Jan.1.2000",
        u"Janu 1",
        u"Sept 1",
        u"1 Jan 2000 Feb",
        u"Jan 99 1",
        u"Jan 2000 1",
        u"Feb 30 Jan",
        u"1/2/3/4",
        u"1 2 3 4",
        u"1/2/2000 1",
        u"1//2/2000",
        u"1/2/2000/",
        u"/1/2/2000",
        u"-1/2/2000",
        u"1/2/2000,",
        u"Mon/1 2",
        u"12:30:45.5",
        u"1:2:3:4",
        u":30",
        u"1:",
        u"23:60",
        u"24:00",
        u"23:59:60",
        u"25:00",
        u"1:2 3:4",
        u"Jan 1 3:00 2000",
        u"1 3:00 2",
        u"3:00 1",
        u"1 PM 2",
        u"2 1 PM",
        u"1/1/2000T3:00",
        u"2000-01-01T12:00:00Z",
        u"3 a",
        u"3 A.M.",
        u"12.Mon",
        u"\uFF11/\uFF12/2000",
    };
    for (const char16_t* text : refused)
        EXPECT_EQ(date(text), kMismatch) << "case #" << (&text - refused);
    // A null text gives the same answer as an empty one.
    EXPECT_EQ(date(nullptr), kMismatch);
}

TEST(VarDateFromStr, ReadsTwoNumbersInTheCurrentYear) {
    // A text without a year takes the current one, so the expected dates must be built from the
    // clock when the test runs.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::u16string year = [&] {
        std::u16string y;
        // The decimal digits are ASCII, so widening each char gives the matching UTF-16 unit.
        for (char c : std::to_string(local.tm_year + 1900)) y += static_cast<char16_t>(c);
        return y;
    }();
    const struct {
        const char16_t* text;
        // The same date with its year written out. It holds its own string because the year is
        // joined on at run time, unlike the literal in text.
        std::u16string sameAs;
    } cases[] = {
        {u"1/2", u"1/2/" + year},
        {u"13/2", u"2/13/" + year},
        {u"1,2", u"1/2/" + year},
        {u"4 2", u"4/2/" + year},
        {u"Jan 13", u"1/13/" + year},
        {u"13 Jan", u"1/13/" + year},
        {u"1/2 3:00", u"1/2/" + year + u" 3:00"},
        {u"3:00 1/2", u"1/2/" + year + u" 3:00"},
    };
    // Both texts go through the same reader, so a row checks that leaving the year out changes
    // nothing. "13/2" also shows the fallback to day before month, since 13 is no month.
    for (const auto& c : cases) EXPECT_EQ(date(c.text), date(c.sameAs.c_str()));
}

}  // namespace
