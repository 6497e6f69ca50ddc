// Code page conversions against the platform's recorded answers
// (tests/data/oracle/cp1252.txt and cp1252_extra.txt, and the best-fit answers
// the table is built from, platform/cp1252_best_fit.txt), and
// the counting and buffer rules of both conversion functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "quillform/win32.h"
#include "tests/support/data_path.h"
#include "tests/support/oracle_text.h"

namespace {

// ---- Deliberate deviations from the recorded answers ------------------------

constexpr const char* kNoGlyphChars =
    "MB_USEGLYPHCHARS is refused: glyphs for control bytes are not provided (the recorded "
    "platform ignores the flag, where the documented one substitutes glyphs)";
constexpr const char* kNoComposite =
    "composition (WC_COMPOSITECHECK, MB_COMPOSITE) is not provided, and the flags are refused "
    "rather than ignored";
constexpr const char* kExclusiveFlags =
    "MB_PRECOMPOSED and MB_COMPOSITE exclude each other, as documented";
constexpr const char* kUtf8Flags =
    "WC_ERR_INVALID_CHARS is for UTF-8 only, and UTF-8 takes no flag but MB_ERR_INVALID_CHARS, "
    "as documented (the recorded platform accepts both)";
constexpr const char* kNoOemPage =
    "only the ANSI code page and UTF-8 are provided; the OEM code page is refused";
constexpr const char* kMaximalSubparts =
    "each maximal ill-formed subsequence of UTF-8 becomes one U+FFFD, as Unicode recommends; "
    "the recorded platform counts otherwise and, at the end of the input, swallows a valid "
    "character after a truncated sequence";

// A recorded case answered differently on purpose. The input is the text before " => " in the
// recorded line, the answer is what run() must return for it, and the reason is printed when that
// check fails.
struct Deviation {
    const char* input;
    const char* answer;
    const char* reason;
};

// EveryRecordedCaseMatches compares the number of rows met with the size of this table, so a row
// whose input is in neither file makes it fail. For the UTF-8 rows: after ED only 80 to 9F may
// follow, so ED A0 80 breaks into three separate errors, while F0 9F is a valid beginning and
// gives one U+FFFD before 41.
const Deviation kDeviations[] = {
    {"m2w 0 4 01 0A 1F 7F", "ret=0 err=1004 units=[]", kNoGlyphChars},
    {"w2m 0 0x200 - 0065 0301", "ret=0 err=1004 bytes=[] used=7", kNoComposite},
    {"w2m 0 0x220 - 0065 0301", "ret=0 err=1004 bytes=[] used=7", kNoComposite},
    {"m2w 0 2 41", "ret=0 err=1004 units=[]", kNoComposite},
    {"m2w 0 3 41", "ret=0 err=1004 units=[]", kExclusiveFlags},
    {"w2m 0 0x80 - 0100", "ret=0 err=1004 bytes=[] used=7", kUtf8Flags},
    {"m2w 65001 1 41", "ret=0 err=1004 units=[]", kUtf8Flags},
    {"m2w 437 0 41 80", "ret=0 err=87 units=[]", kNoOemPage},
    {"m2w 65001 0 ED A0 80", "ret=3 err=- units=[FFFD FFFD FFFD]", kMaximalSubparts},
    {"m2w 65001 0 F4 90 80 80", "ret=4 err=- units=[FFFD FFFD FFFD FFFD]", kMaximalSubparts},
    {"m2w 65001 0 E0 80 80", "ret=3 err=- units=[FFFD FFFD FFFD]", kMaximalSubparts},
    {"m2w 65001 0 E0 9F BF", "ret=3 err=- units=[FFFD FFFD FFFD]", kMaximalSubparts},
    {"m2w 65001 0 F0 80 80 80", "ret=4 err=- units=[FFFD FFFD FFFD FFFD]", kMaximalSubparts},
    {"m2w 65001 0 F0 8F BF BF", "ret=4 err=- units=[FFFD FFFD FFFD FFFD]", kMaximalSubparts},
    {"m2w 65001 0 E2 41", "ret=2 err=- units=[FFFD 0041]", kMaximalSubparts},
    {"m2w 65001 0 F0 9F 41", "ret=2 err=- units=[FFFD 0041]", kMaximalSubparts},
    {"m2w 65001 0 ED BF BF 41", "ret=4 err=- units=[FFFD FFFD FFFD 0041]", kMaximalSubparts},
};

// Compares whole strings, so a row must repeat the recorded spelling exactly, down to spaces, "0x"
// and the case of hex digits. Null means the recorded answer itself is expected.
const Deviation* findDeviation(const std::string& input) {
    for (const Deviation& d : kDeviations)
        if (input == d.input) return &d;
    return nullptr;
}

// ---- Running a recorded case the way the probe does ---------------------------

std::string hex(unsigned value, int digits) {
    char text[16];
    // The star takes the minimum width from digits: 0x41 with 4 digits gives "0041". A larger
    // value is not cut, and a 32-bit one needs at most 8 digits, well within the buffer.
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// count values in hexadecimal, each preceded by separator but the first by lead.
template <typename T>
std::string hexList(const T* values, int count, int digits, const char* lead,
                    const char* separator) {
    std::string list;
    for (int k = 0; k < count; ++k) {
        // With lead "" and separator " ", 41 and 42 give "41 42"; runTableRow passes " U+" for
        // both, so that each unit carries it. A count of 0 gives an empty list, which is how
        // failed conversions print "[]".
        list.append(k ? separator : lead);
        // A negative char would be sign-extended here and 0x80 could print as FFFFFF80, so callers
        // pass bytes as unsigned char.
        list.append(hex(static_cast<unsigned>(values[k]), digits));
    }
    return list;
}

// The last error means something only after a result of 0, so it must be read before another call
// can replace it.
std::string errText(int ret) {
    return ret ? "-" : std::to_string(GetLastError());
}

// "m2w CP FLAGS HH..." or "w2m CP FLAGS DEF XXXX...", answered in the probe's words.
std::string run(const std::string& input) {
    // The fields differ by direction: after the code page and flags, "m2w" lists its bytes from
    // token 3, while "w2m" has the default character or "-" in token 3 and its units from token 4.
    const auto tokens = qf::test::oracleTokens(input);
    const auto cp = static_cast<UINT>(qf::test::oracleInteger(tokens.at(1)));
    const auto flags = static_cast<DWORD>(qf::test::oracleInteger(tokens.at(2)));
    std::string answer;
    if (tokens[0] == "m2w") {
        std::vector<char> in;
        for (std::size_t i = 3; i < tokens.size(); ++i)
            in.push_back(static_cast<char>(std::stoul(tokens[i], nullptr, 16)));
        // A recorded case may produce up to 64 units here; a longer one would fail for lack of
        // room instead of matching.
        WCHAR out[64];
        SetLastError(0);
        const int ret =
            MultiByteToWideChar(cp, flags, in.data(), static_cast<int>(in.size()), out, 64);
        answer = "ret=" + std::to_string(ret) + " err=" + errText(ret) + " units=[";
        answer += hexList(out, ret, 4, "", " ");
        return answer + "]";
    }
    std::vector<WCHAR> in;
    for (std::size_t i = 4; i < tokens.size(); ++i)
        in.push_back(static_cast<WCHAR>(std::stoul(tokens[i], nullptr, 16)));
    const bool hasDefault = tokens.at(3) != "-";
    const char defaultChar = hasDefault ? static_cast<char>(std::stoul(tokens[3], nullptr, 16)) : 0;
    // 7 is neither TRUE nor FALSE, so "used=7" in an answer shows that the call never wrote the
    // flag.
    BOOL used = 7;
    char out[64];
    SetLastError(0);
    // UTF-8 refuses a pointer for the used flag, so it gets null there and the answer keeps
    // used=7. Without a recorded default the pointer is null too, and the 0 in defaultChar is not
    // passed.
    const int ret =
        WideCharToMultiByte(cp, flags, in.data(), static_cast<int>(in.size()), out, 64,
                            hasDefault ? &defaultChar : nullptr, cp == CP_UTF8 ? nullptr : &used);
    answer = "ret=" + std::to_string(ret) + " err=" + errText(ret) + " bytes=[";
    answer += hexList(reinterpret_cast<const unsigned char*>(out), ret, 2, "", " ");
    return answer + "] used=" + std::to_string(used);
}

// "byte HH -> n=1 U+XXXX strict=(n=1 U+XXXX) back=[HH] used=0 rt=ok"
std::string runTableRow(unsigned b) {
    const char in = static_cast<char>(b);
    WCHAR w[8], ws[8];
    char back[8];
    BOOL used = 7;
    // The lenient result in w is both printed and converted back below; the strict call writes to
    // ws, so it can't disturb that input.
    const int n = MultiByteToWideChar(CP_ACP, 0, &in, 1, w, 8);
    SetLastError(0);
    const int ns = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &in, 1, ws, 8);
    std::string row = "byte " + hex(b, 2) + " -> n=" + std::to_string(n);
    row += hexList(w, n, 4, " U+", " U+");
    if (ns) {
        row += " strict=(n=" + std::to_string(ns);
        row += hexList(ws, ns, 4, " U+", " U+");
        row += ")";
    } else {
        // The error belongs to the strict call, so this text has to be built before the conversion
        // back, which may set an error of its own.
        row += " strict=(n=0 err=" + std::to_string(GetLastError()) + ")";
    }
    const int nb = WideCharToMultiByte(CP_ACP, 0, w, n, back, 8, nullptr, &used);
    row += " back=[";
    row += hexList(reinterpret_cast<const unsigned char*>(back), nb, 2, "", " ");
    // "ok" needs exactly one byte, equal to the one started from; several bytes or another value
    // count as a difference.
    row += "] used=" + std::to_string(used) +
           " rt=" + ((nb == 1 && static_cast<unsigned char>(back[0]) == b) ? "ok" : "DIFF");
    return row;
}

// Sorts the recorded lines by their beginning and checks each against an answer computed here. The
// counters are references so that they add up over several files.
void runFile(const std::string& name, std::size_t& deviationsMet, std::size_t& tableRows) {
    for (const std::string& line : qf::test::oracleLines(qf::test::dataPath("oracle/" + name))) {
        if (line.rfind("byte ", 0) == 0) {
            // Only the two hex digits after "byte " are read; the rest of the line is computed
            // anew and compared as a whole.
            const unsigned b = static_cast<unsigned>(std::stoul(line.substr(5, 2), nullptr, 16));
            EXPECT_EQ(runTableRow(b), line);
            ++tableRows;
            continue;
        }
        if (line.rfind("GetACP=", 0) == 0) {
            EXPECT_EQ(line, "GetACP=" + std::to_string(GetACP()) +
                                " GetOEMCP=" + std::to_string(GetOEMCP()));
            continue;
        }
        if (line.rfind("m2w ", 0) != 0 && line.rfind("w2m ", 0) != 0) continue;  // locale facts
        // The separator is four characters long, hence the 4 added for the recorded part. A
        // conversion line must contain it.
        const std::size_t arrow = line.find(" => ");
        const std::string input = line.substr(0, arrow), recorded = line.substr(arrow + 4);
        const std::string ours = run(input);
        if (const Deviation* d = findDeviation(input)) {
            ++deviationsMet;
            // Two checks keep the table honest: our answer must be the one listed, and the
            // recorded answer must still differ from it, so a row that no longer deviates is
            // reported.
            EXPECT_EQ(ours, d->answer) << input << "\n  (" << d->reason << ")";
            EXPECT_NE(recorded, d->answer) << "not a deviation any more: " << input;
        } else {
            EXPECT_EQ(ours, recorded) << input;
        }
    }
}

TEST(CodePageOracle, EveryRecordedCaseMatches) {
    std::size_t met = 0, rows = 0;
    runFile("cp1252.txt", met, rows);
    runFile("cp1252_extra.txt", met, rows);
    EXPECT_EQ(rows, 256u);  // the table of every byte is there
    // Each row must be met once over both files: an unmatched row makes the count too small, a
    // case recorded twice makes it too large.
    EXPECT_EQ(met, std::size(kDeviations));
}

// Every UTF-16 unit: a character of the page converts to its byte, a unit the
// platform maps to a similar byte converts to that byte, any other to "?" with
// the default character reported; without best fit only the page's own do.
TEST(CodePageOracle, EveryUnitConvertsAsThePlatformDoes) {
    // -1 marks a unit without a byte. Plain 0 could not, since it is the byte of U+0000.
    std::vector<int> bestFit(0x10000, -1);
    for (const std::string& line :
         qf::test::oracleLines(qf::test::sourcePath("platform/cp1252_best_fit.txt"))) {
        // Reads fixed columns: the unit's four hex digits start at column 10, and its byte is the
        // two digits after "bytes=[", which is 7 characters long.
        const unsigned unit = static_cast<unsigned>(std::stoul(line.substr(10, 4), nullptr, 16));
        bestFit[unit] =
            static_cast<int>(std::stoul(line.substr(line.find("bytes=[") + 7, 2), nullptr, 16));
    }
    // Inverts the page by converting each byte to its unit, so U+20AC gets 0x80. Units no byte
    // leads to keep -1.
    std::vector<int> exact(0x10000, -1);
    for (unsigned b = 0; b < 256; ++b) {
        const char in = static_cast<char>(b);
        WCHAR unit = 0;
        ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, &in, 1, &unit, 1), 1);
        exact[unit] = static_cast<int>(b);
    }
    int mismatches = 0;
    // Gives up after about ten mismatches, so that one broken table does not print thousands of
    // failures.
    for (unsigned u = 0; u < 0x10000 && mismatches < 10; ++u) {
        const WCHAR unit = static_cast<WCHAR>(u);
        for (const DWORD flags : {DWORD{0}, DWORD{WC_NO_BEST_FIT_CHARS}}) {
            char out = 0;
            BOOL used = 7;
            const int ret = WideCharToMultiByte(CP_ACP, flags, &unit, 1, &out, 1, nullptr, &used);
            int expected = exact[u];
            // The page's own byte wins; the similar byte is a fallback, and only without
            // WC_NO_BEST_FIT_CHARS. U+20AC therefore expects 0x80 with either flag value, while a
            // unit found in neither table expects "?".
            if (expected < 0 && flags == 0) expected = bestFit[u];
            // The flag is compared with TRUE and FALSE themselves, so a call that leaves the 7 in
            // place fails as well.
            const bool ok = ret == 1 &&
                            static_cast<unsigned char>(out) == (expected < 0 ? '?' : expected) &&
                            used == (expected < 0 ? TRUE : FALSE);
            if (!ok) {
                ++mismatches;
                ADD_FAILURE() << "U+" << hex(u, 4) << " flags " << flags << ": ret " << ret
                              << " byte " << hex(static_cast<unsigned char>(out), 2) << " used "
                              << used;
            }
        }
    }
}

// ---- Counting and buffer rules ---------------------------------------------------

TEST(CodePage, AllBytesRoundTripThroughUtf16) {
    std::string bytes;
    // Byte 0 comes first, so the conversions below must pass 256 as the count; with -1 they would
    // stop at once.
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    std::u16string wide(256, u'\0');
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, bytes.data(), 256, wide.data(), 256), 256);
    std::string back(256, '\0');
    // Starts as TRUE, so the check for FALSE proves that the call wrote it.
    BOOL used = TRUE;
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide.data(), 256, back.data(), 256, nullptr, &used),
              256);
    EXPECT_EQ(back, bytes);
    EXPECT_FALSE(used);
    // The five bytes the page leaves undefined are the C1 controls of the same value.
    for (const int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(wide[b], b);
    // Byte 0x80 is the euro sign in this page, not the control character of the same value.
    EXPECT_EQ(wide[0x80], 0x20AC);
}

TEST(CodePage, MinusOneCountsTheTerminatingNul) {
    WCHAR wide[8];
    // A count of -1 includes the NUL: "ab" needs 3 units. With the count of 2 further down, 2
    // units are converted and no terminator is counted.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab", -1, nullptr, 0), 3);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab", -1, wide, 8), 3);
    EXPECT_EQ(wide[2], 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab", 2, wide, 8), 2);

    char narrow[8];
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"ab", -1, nullptr, 0, nullptr, nullptr), 3);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"ab", -1, narrow, 8, nullptr, nullptr), 3);
    EXPECT_STREQ(narrow, "ab");
    // Embedded NULs convert like any character when the count is given.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"A\0B", 3, narrow, 8, nullptr, nullptr), 3);
    // Both strings are given a length of 3, because a construction from a plain literal would end
    // at the embedded NUL.
    EXPECT_EQ(std::string(narrow, 3), std::string("A\0B", 3));
}

TEST(CodePage, SizeQueryWritesNothingAndReportsNoDefaultUse) {
    BOOL used = 7;
    // U+4E2D has no byte in the page, so it is counted as one default character. The flag is set
    // although there is no buffer: a size query tells the caller beforehand that text would be
    // lost.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a\u4E2D", 2, nullptr, 0, nullptr, &used), 2);
    EXPECT_TRUE(used);
    used = 7;
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"ab", 2, nullptr, 0, nullptr, &used), 2);
    EXPECT_FALSE(used);
}

TEST(CodePage, TooSmallBufferFailsWithInsufficientBuffer) {
    WCHAR wide[2] = {0x7777, 0x7777};
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, wide, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    char narrow[2];
    SetLastError(0);
    // With the NUL, "abc" needs 4 bytes and only 2 are offered. The result is 0, not the number
    // that would have fitted.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", -1, narrow, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // Exactly enough room succeeds.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab", 2, wide, 2), 2);
}

TEST(CodePage, InvalidArgumentsFailWithInvalidParameter) {
    WCHAR wide[4];
    char narrow[4];
    struct Call {
        const char* what;
        int ret;
    };
    // The conversions run while the array is built, so the loop has just their return values. The
    // error code is read for the separate call after it.
    const Call calls[] = {
        {"null source", MultiByteToWideChar(CP_ACP, 0, nullptr, 1, wide, 4)},
        {"zero count", MultiByteToWideChar(CP_ACP, 0, "a", 0, wide, 4)},
        {"count below -1", MultiByteToWideChar(CP_ACP, 0, "a", -2, wide, 4)},
        {"negative size", MultiByteToWideChar(CP_ACP, 0, "a", 1, wide, -1)},
        {"size without buffer", MultiByteToWideChar(CP_ACP, 0, "a", 1, nullptr, 4)},
        {"unknown code page", MultiByteToWideChar(12345, 0, "a", 1, wide, 4)},
        {"same buffer", MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(wide), 1, wide, 4)},
        {"wide null source",
         WideCharToMultiByte(CP_ACP, 0, nullptr, 1, narrow, 4, nullptr, nullptr)},
        {"wide zero count", WideCharToMultiByte(CP_ACP, 0, u"a", 0, narrow, 4, nullptr, nullptr)},
        {"wide size without buffer",
         WideCharToMultiByte(CP_ACP, 0, u"a", 1, nullptr, 4, nullptr, nullptr)},
        {"UTF-8 default char", WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 4, "?", nullptr)},
    };
    for (const Call& c : calls) EXPECT_EQ(c.ret, 0) << c.what;
    SetLastError(0);
    // UTF-8 can encode every character and so refuses a pointer for the used flag; the address of
    // wide serves as a non-null one.
    EXPECT_EQ(
        WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 4, nullptr, reinterpret_cast<BOOL*>(wide)),
        0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CodePage, DefaultCharacterIsTheCallersFirstByte) {
    char out[4];
    BOOL used = FALSE;
    // Only "#" is taken from the default string "#!": U+4E2D becomes "#", x stays as it is, and
    // the result is 2 bytes.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u4E2Dx", 2, out, 4, "#!", &used), 2);
    EXPECT_EQ(std::string(out, 2), "#x");
    EXPECT_TRUE(used);
}

TEST(CodePage, Utf8RoundTripsAndMarksIllFormedText) {
    const char16_t text[] = u"A\u00E9\u20AC\U0001F600";
    // The text has 5 units, since U+1F600 takes a surrogate pair. In UTF-8 the four characters
    // take 1, 2, 3 and 4 bytes, 10 in all.
    const int units = static_cast<int>(std::char_traits<char16_t>::length(text));
    char utf8[32];
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, units, utf8, 32, nullptr, nullptr);
    EXPECT_EQ(std::string(utf8, static_cast<std::size_t>(n)),
              "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    WCHAR back[16];
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, n, back, 16), units);
    EXPECT_EQ(std::u16string(back, static_cast<std::size_t>(units)), text);

    // A lone surrogate becomes U+FFFD, or fails with WC_ERR_INVALID_CHARS.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0,
                                  u"\xD800"
                                  u"A",
                                  2, utf8, 32, nullptr, nullptr),
              4);
    // The replacement takes 3 bytes and "A" one, which makes 4. The literal is split because
    // "\xBDA" would read the A as a further hex digit.
    EXPECT_EQ(std::string(utf8, 4),
              "\xEF\xBF\xBD"
              "A");
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"\xDC00", 1, utf8, 32, nullptr,
                                  nullptr),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    SetLastError(0);
    // C0 80 is an overlong form of NUL, which UTF-8 forbids, so the strict flag makes the whole
    // call fail, including the valid "a" before it.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC0\x80", 3, back, 16), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePage, ThreadAndExplicitAnsiCodePagesAreTheAnsiPage) {
    for (const UINT cp : {UINT{CP_ACP}, UINT{CP_THREAD_ACP}, UINT{1252}}) {
        WCHAR unit = 0;
        // Byte 0x80 shows which page is used: it is U+20AC here, but would be U+0080 if bytes were
        // simply widened.
        EXPECT_EQ(MultiByteToWideChar(cp, 0, "\x80", 1, &unit, 1), 1) << cp;
        EXPECT_EQ(unit, 0x20AC) << cp;
    }
    EXPECT_EQ(GetACP(), 1252u);
    // The OEM page is reported as 437 although conversions with it are refused, as one row of
    // kDeviations expects.
    EXPECT_EQ(GetOEMCP(), 437u);
}

}  // namespace
