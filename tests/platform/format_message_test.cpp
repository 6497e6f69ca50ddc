// FormatMessageA against the platform's recorded answers: every case of
// tests/data/oracle/fmtmsg.txt and fmtmsg_extra.txt is run with the same flags,
// template and arguments, and must give the same return value, the same output
// bytes and, on failure, the same last error, except where this implementation
// deliberately follows the platform's documented behaviour instead (the
// deviation table below).
#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cstdarg>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "quillform/win32.h"
#include "tests/support/data_path.h"
#include "tests/support/oracle_text.h"

namespace {

using qf::test::oracleEscape;

// ---- Deliberate deviations from the recorded answers ------------------------
//
// Besides the cases below, one limit departs from the recorded platform: a
// formatted message may be as long as the documented 128K bytes before the call
// fails with ERROR_MORE_DATA, where the recorded platform gives up beyond 32767
// characters with ERROR_INSUFFICIENT_BUFFER (FormatMessage.LengthLimitIsTheDocumentedOne).

constexpr const char* kTabWithWidth =
    "%t is a tab, as documented; with a maximum width the recorded platform writes a line "
    "break instead";
constexpr const char* kNoTrailingBreak =
    "no line break is generated where the message, or a hard line break, follows anyway: a "
    "line of exactly the maximum width is complete (the recorded platform adds a break after "
    "it, and after an overlong insertion at the end)";
constexpr const char* kInsertsBreakAtSpaces =
    "an insertion longer than the maximum width is broken at its spaces like the template, so "
    "that lines keep to the width where a space allows (the recorded platform never breaks "
    "inside an insertion, leaving lines of any length); a shorter insertion is placed whole, "
    "as the platform places it";
constexpr const char* kStarWithVaList =
    "an insert whose format has * takes its width (and precision) from its own number and "
    "the following ones, and later inserts keep their numbers, with a va_list as with an "
    "argument array, as documented (the recorded platform misnumbers them with a va_list, "
    "and crashes or fails on the documented example)";

// One expected answer that replaces the recorded one. The input text is the key, so a change of
// spacing or quoting in the data file breaks the match.
struct Deviation {
    std::string input;  // the case, exactly as in the data file
    DWORD ret;
    DWORD err;        // when ret is 0
    std::string out;  // escaped as in the data files
    const char* reason;
};

// The table is built on the first call of deviations(), when a test runs, so these strings are
// initialised before it uses them.
const std::string kX80(80, 'x');
const std::string kX100(100, 'x');
const std::string kX200(200, 'x');
const std::string kQuick =
    "The quick brown fox jumps over the lazy dog. The quick brown fox jumps over the lazy dog. "
    "The quick brown fox jumps over the lazy dog. ";
const std::string kMessage123 =
    "\"While attempting to convert element %1!d! of array to the desired data format, this "
    "error occurred: \\\"%2!s!\\\".\"";
const std::string kCoerce = "\"The variant argument could not be coerced to the desired type.\"";

// Writes the breaks in escaped form, as the data files do, and puts none after the last piece. 100
// characters give five pieces and four breaks; as real output that is 100 + 4 * 2 = 108
// characters, the length listed for kX100.
std::string breaksEvery20(const std::string& x) {
    std::string out;
    for (std::size_t i = 0; i < x.size(); i += 20) {
        if (i) out += "\\r\\n";
        out += x.substr(i, 20);
    }
    return out;
}

// Built once and never changed afterwards, so findDeviation can hand out pointers into it.
const std::vector<Deviation>& deviations() {
    static const std::vector<Deviation> table = [] {
        std::vector<Deviation> t;
        // ret counts the characters really written, while out is escaped and therefore longer:
        // "a\\tb" stands for 3 characters.
        const auto add = [&t](std::string input, DWORD ret, DWORD err, std::string out,
                              const char* reason) {
            t.push_back({std::move(input), ret, err, std::move(out), reason});
        };
        // The low byte of the flags is the maximum width: 0x50 is 80, 0x14 is 20 and 0 sets none,
        // while 0xFF asks for no breaks but the hard ones. The tab must survive in each case.
        for (const char* flags : {"0x550", "0x2550", "0x25FF", "0x2514", "0x2750", "0x2450"})
            add(std::string(flags) + " \"a%tb\"", 3, 0, "a\\tb", kTabWithWidth);

        for (const char* flags : {"0x550", "0x2550", "0x2750", "0x2450"})
            add(std::string(flags) + " \"" + kX80 + "\"", 80, 0, kX80, kNoTrailingBreak);
        // Four full lines of 20 have three breaks between them: 80 + 3 * 2 = 86.
        add("0x2514 \"" + kX80 + "\"", 86, 0, breaksEvery20(kX80), kNoTrailingBreak);
        add("0x2514 \"" + kX100 + "\"", 108, 0, breaksEvery20(kX100), kNoTrailingBreak);
        add("0x2514 \"" + kX200 + "\"", 218, 0, breaksEvery20(kX200), kNoTrailingBreak);
        // The hard break adds its own two characters and no generated break comes before it: 80 +
        // 2 = 82.
        add("0x2550 \"" + kX80 + "%n\"", 82, 0, kX80 + "\\r\\n", kNoTrailingBreak);
        // %0 ends the message, so yy is not written and the line of 80 stays as it is.
        add("0x2550 \"" + kX80 + "%0yy\"", 80, 0, kX80, kNoTrailingBreak);
        // The insertion runs past the width, 79 + 2 = 81, but the text offers no space to break at
        // and nothing follows.
        add("0x2550 \"" + std::string(79, 'x') + "%1\" \"ab\"", 81, 0, std::string(79, 'x') + "ab",
            kNoTrailingBreak);
        add("0x2550 \"%1%2\" \"" + std::string(71, 'x') + "\" \"" + std::string(18, 'y') + "\"", 89,
            0, std::string(71, 'x') + std::string(18, 'y'), kNoTrailingBreak);
        // The escaped space and full stop do not break; nor does a tab.
        for (const auto& [tail, out] :
             {std::pair{"% yy", " yy"}, {"%.yy", ".yy"}, {"\\tyy", "\\tyy"}})
            add("0x2550 \"" + std::string(77, 'x') + tail + "\"", 80, 0, std::string(77, 'x') + out,
                kNoTrailingBreak);
        // 10 + 3 + 7 characters are exactly 20, so the run of spaces is kept whole.
        add("0x2514 \"xxxxxxxxxx   yyyyyyy\"", 20, 0, "xxxxxxxxxx   yyyyyyy", kNoTrailingBreak);
        add("0x2514 \"xxxxxxxxxxxxxxxxx %1\" \" a\"", 20, 0, "xxxxxxxxxxxxxxxxx  a",
            kNoTrailingBreak);
        add("0x2514 \"" + std::string(18, 'x') + "  \"", 20, 0, std::string(18, 'x') + "  ",
            kNoTrailingBreak);
        // With a width of 1, each of the five spaces turns into two breaks: 6 letters + 5 * 4 =
        // 26.
        add("0x2501 \"a b c d e f\"", 26, 0,
            "a\\r\\n\\r\\nb\\r\\n\\r\\nc\\r\\n\\r\\nd\\r\\n\\r\\ne\\r\\n\\r\\nf", kNoTrailingBreak);
        // With no space to use, the word is cut at the width: 3 letters + 2 breaks of two
        // characters = 7.
        add("0x2501 \"abc\"", 7, 0, "a\\r\\nb\\r\\nc", kNoTrailingBreak);

        // The first line ends after 79 characters. The space there gives way to a two-character
        // break, so the 135 characters of kQuick become 136; the space at the very end stays.
        const std::string quickAt80 =
            "The quick brown fox jumps over the lazy dog. The quick brown fox jumps over the\\r\\n"
            "lazy dog. The quick brown fox jumps over the lazy dog. ";
        for (const char* flags : {"0x550", "0x2550", "0x2450"})
            add(std::string(flags) + " \"%1!s!\" \"" + kQuick + "\"", 136, 0, quickAt80,
                kInsertsBreakAtSpaces);
        // Seven spaces are replaced by breaks, each adding one character: 135 + 7 = 142.
        add("0x2514 \"%1!s!\" \"" + kQuick + "\"", 142, 0,
            "The quick brown fox\\r\\njumps over the lazy\\r\\ndog. The quick\\r\\nbrown fox "
            "jumps\\r\\nover the lazy dog.\\r\\nThe quick brown fox\\r\\njumps over the lazy\\r\\n"
            "dog. ",
            kInsertsBreakAtSpaces);
        add("0x2514 " + kMessage123 + " 7 " + kCoerce, 170, 0,
            "While attempting to\\r\\nconvert element 7\\r\\nof array to the\\r\\ndesired "
            "data\\r\\nformat, this error\\r\\noccurred: \\\"The\\r\\nvariant argument\\r\\ncould "
            "not be\\r\\ncoerced to the\\r\\ndesired type.\\\".",
            kInsertsBreakAtSpaces);
        // One character longer than the case before, for the minus sign; "convert element -1"
        // still fits in 20, so the breaks stay where they were.
        add("0x2514 " + kMessage123 + " -1 " + kCoerce, 171, 0,
            "While attempting to\\r\\nconvert element -1\\r\\nof array to the\\r\\ndesired "
            "data\\r\\nformat, this error\\r\\noccurred: \\\"The\\r\\nvariant argument\\r\\ncould "
            "not be\\r\\ncoerced to the\\r\\ndesired type.\\\".",
            kInsertsBreakAtSpaces);

        // %1 takes its width 6 from the first argument and its value 42 from the second. %2 still
        // means the second argument, so 42 appears twice, and %3 is 7: 6 + 1 + 2 + 1 + 1 = 11
        // characters.
        add("0x550 \"%1!*d! %2!d! %3!d!\" 6 42 7", 11, 0, "    42 42 7", kStarWithVaList);
        // %1 uses three arguments: width 4, precision 2 and "Bill", giving two spaces and "Bi".
        // The next free number is therefore %4, and %5 takes its width 6 from the fifth argument
        // and its text from the sixth.
        add("0x550 \"%1!*.*s! %4 %5!*s!\" 4 2 \"Bill\" \"Bob\" 6 \"Bill\"", 15, 0,
            "  Bi Bob   Bill", kStarWithVaList);
        add("0x550 \"%1!*.*s!|%4!*s!\" 6 2 \"abcd\" 5 \"x\"", 12, 0, "    ab|    x",
            kStarWithVaList);
        return t;
    }();
    return table;
}

// Compares the whole input text and returns null when the recorded answer applies.
const Deviation* findDeviation(const std::string& input) {
    for (const Deviation& d : deviations())
        if (d.input == input) return &d;
    return nullptr;
}

// ---- Running a recorded case -------------------------------------------------

struct Answer {
    bool crashed = false;
    DWORD ret = 0;
    DWORD err = 0;
    std::string out;  // escaped
};

// The last error counts only when the call failed, so it is ignored for a nonzero ret. describe
// leaves it out under the same condition; keep the two in step, since runFile uses both.
bool operator==(const Answer& a, const Answer& b) {
    return a.crashed == b.crashed && a.ret == b.ret && a.out == b.out && (a.ret || a.err == b.err);
}

std::string describe(const Answer& a) {
    if (a.crashed) return "crash";
    return "ret=" + std::to_string(a.ret) + (a.ret ? "" : " err=" + std::to_string(a.err)) +
           " out=\"" + a.out + "\"";
}

struct RecordedCase {
    std::string input;
    Answer answer;
};

// Splits a line of the form: input => ret=N err=N out="text". A line without the arrow throws, so
// a damaged data file can't pass as a shorter one.
RecordedCase parseLine(const std::string& line) {
    const std::size_t arrow = line.find(" => ");
    if (arrow == std::string::npos) throw std::runtime_error("no answer: " + line);
    RecordedCase c{line.substr(0, arrow), {}};
    const std::string answer = line.substr(arrow + 4);
    // A crash has no further fields, so the parse ends here.
    if (answer.rfind("CRASH", 0) == 0) {
        c.answer.crashed = true;
        return c;
    }
    c.answer.ret = static_cast<DWORD>(std::stoul(answer.substr(answer.find("ret=") + 4)));
    // The rest of the line may follow the number because stoul stops at the first character that
    // isn't a digit. A dash means that no error was recorded and leaves err at 0.
    const std::string err = answer.substr(answer.find(" err=") + 5);
    if (err[0] != '-') c.answer.err = static_cast<DWORD>(std::stoul(err));
    const std::string out = answer.substr(answer.find(" out=") + 5);
    if (out[0] == '"') {
        // Only the outer quotes are removed. The escapes stay, because run() escapes its own
        // output before the two are compared.
        const std::string token = qf::test::oracleTokens(out).at(0);
        c.answer.out = token.substr(1, token.size() - 2);
    }
    return c;
}

// The probe passes up to 128 eight-byte slots, unused ones zero.
constexpr std::size_t kSlots = 104;
using Slots = std::array<ULONG_PTR, kSlots>;

// Turns the variadic arguments into a real va_list, whose layout depends on the platform and can't
// be filled by hand. The result is kept in a variable because va_end must run before the return.
DWORD callWithList(DWORD flags, const char* source, LPSTR buffer, DWORD size, ...) {
    va_list args;
    va_start(args, size);
    const DWORD ret = FormatMessageA(flags, source, 0, 0, buffer, size, &args);
    va_end(args);
    return ret;
}

template <std::size_t... I>
DWORD callWithSlots(DWORD flags, const char* source, LPSTR buffer, DWORD size, const Slots& s,
                    std::index_sequence<I...>) {
    // Expands to s[0], s[1] and so on, one argument per slot. The unused ones are passed too, so
    // an insert number beyond the case's own arguments reads a zero and not whatever lies on the
    // stack.
    return callWithList(flags, source, buffer, size, s[I]...);
}

Answer run(const std::string& input) {
    const auto tokens = qf::test::oracleTokens(input);
    const auto flags = static_cast<DWORD>(qf::test::oracleInteger(tokens.at(0)));
    const std::string source = qf::test::oracleBytes(tokens.at(1));
    // The slots keep raw pointers into these strings. A deque doesn't move its elements on
    // push_back, whereas a vector could move short strings and leave the pointers dangling.
    std::deque<std::string> narrow;
    std::deque<std::u16string> wide;
    Slots slots{};
    for (std::size_t i = 2; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        // The first two tokens are flags and template, so token 2 fills slot 0, which is %1. at()
        // throws if a case has more arguments than slots.
        ULONG_PTR& slot = slots.at(i - 2);
        // A quoted token is a narrow string, one starting with L a wide string, and anything else
        // but null an integer. null needs no branch of its own because the slots start at zero.
        if (t[0] == '"') {
            narrow.push_back(qf::test::oracleBytes(t));
            slot = reinterpret_cast<ULONG_PTR>(narrow.back().c_str());
        } else if (t[0] == 'L') {
            wide.push_back(qf::test::oracleUnits(t));
            slot = reinterpret_cast<ULONG_PTR>(wide.back().c_str());
        } else if (t != "null") {
            slot = static_cast<ULONG_PTR>(qf::test::oracleInteger(t));
        }
    }

    const bool allocate = (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0;
    char fixed[4096] = {};
    char* allocated = nullptr;
    // With the allocate flag the function expects the address of a pointer, disguised as a buffer,
    // and stores the new block there. The size is then a minimum, for which 0 will do.
    LPSTR buffer = allocate ? reinterpret_cast<LPSTR>(&allocated) : fixed;
    const DWORD size = allocate ? 0 : sizeof fixed;
    // Cleared so that an error left by an earlier case can't be taken for this one's.
    SetLastError(0);
    Answer a;
    // With this flag the argument isn't a va_list at all: the cast passes a plain array of
    // pointer-sized values.
    if (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY)
        a.ret = FormatMessageA(flags, source.c_str(), 0, 0, buffer, size,
                               reinterpret_cast<va_list*>(slots.data()));
    else
        a.ret = callWithSlots(flags, source.c_str(), buffer, size, slots,
                              std::make_index_sequence<kSlots>());
    if (a.ret == 0) {
        // Read before any other call can change it.
        a.err = GetLastError();
        EXPECT_EQ(allocated, nullptr) << input;
    } else {
        const char* text = allocate ? allocated : fixed;
        // The returned length leaves out the NUL, so the NUL must sit at exactly that index.
        EXPECT_EQ(text[a.ret], '\0') << input;
        // The explicit length keeps any NUL inside the text, and the escaped copy must be made
        // before the block is freed below.
        a.out = oracleEscape(std::string_view(text, a.ret));
    }
    if (allocated) LocalFree(allocated);
    return a;
}

// Adds to the caller's counter and doesn't reset it, so one total can span both files.
void runFile(const std::string& name, std::size_t& deviationsMet) {
    for (const std::string& line : qf::test::oracleLines(qf::test::dataPath("oracle/" + name))) {
        const RecordedCase c = parseLine(line);
        const Answer ours = run(c.input);
        if (const Deviation* d = findDeviation(c.input)) {
            ++deviationsMet;
            const Answer documented{false, d->ret, d->err, d->out};
            EXPECT_EQ(describe(ours), describe(documented))
                << c.input << "\n  (" << d->reason << ")";
            // Guards against stale entries: once the recorded answer equals the listed one, the
            // entry no longer describes a difference and must go.
            EXPECT_FALSE(c.answer == documented) << "not a deviation any more: " << c.input;
        } else {
            EXPECT_EQ(describe(ours), describe(c.answer)) << c.input;
        }
    }
}

TEST(FormatMessageOracle, EveryRecordedCaseMatches) {
    std::size_t met = 0;
    runFile("fmtmsg.txt", met);
    runFile("fmtmsg_extra.txt", met);
    // Each listed deviation stands for a recorded case.
    EXPECT_EQ(met, deviations().size());
}

// The component's clients call setlocale; insertions must not follow it.
TEST(FormatMessageOracle, InsertFormatsIgnoreTheProcessLocale) {
    // Copied because a later setlocale call may overwrite the string it returned.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const char* installed = nullptr;
    // Locale names differ between systems, so the first one that can be installed is used.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR"}) {
        if (std::setlocale(LC_ALL, name)) {
            installed = name;
            break;
        }
    }
    if (!installed) GTEST_SKIP() << "no C locale with a decimal comma is installed";
    std::size_t met = 0;
    runFile("fmtmsg.txt", met);
    runFile("fmtmsg_extra.txt", met);
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, saved.c_str());
}

// ---- The calls the component makes, and the edges of the interface --------------

// FormatInsert: flags 0x550 with the insertions passed through a va_list.
std::string formatInsert(const char* message, ...) {
    va_list args;
    va_start(args, message);
    // Stays null if the call fails, which LocalFree accepts.
    char* text = nullptr;
    const DWORD n = FormatMessageA(0x550, message, 0, 0, reinterpret_cast<LPSTR>(&text), 0, &args);
    va_end(args);
    std::string result =
        n ? std::string(text, n) : "<failed " + std::to_string(GetLastError()) + ">";
    LocalFree(text);
    return result;
}

TEST(FormatMessage, ComponentMessagesWithTypedInsertions) {
    // The insertion has 62 characters, fewer than the width of 80, so it is placed whole. "error
    // occurred: " with the quote, the insertion and the closing two characters would make 16 + 1 +
    // 62 + 2 = 81, one too many, so the break falls at the space before the quote.
    EXPECT_EQ(formatInsert("While attempting to convert element %1!d! of array to the desired data "
                           "format, this error occurred: \"%2!s!\".",
                           7, "The variant argument could not be coerced to the desired type."),
              "While attempting to convert element 7 of array to the desired data format, this\r\n"
              "error occurred:\r\n\"The variant argument could not be coerced to the desired "
              "type.\".");
    EXPECT_EQ(formatInsert("Unexpected I/O termination or couldn't convert list item # %1!d! to "
                           "long/integer/byte format",
                           3),
              "Unexpected I/O termination or couldn't convert list item # 3 to\r\n"
              "long/integer/byte format");
    EXPECT_EQ(formatInsert("Unexpected I/O data termination"), "Unexpected I/O data termination");
    // The lowest int is written as a subtraction because 2147483648 doesn't fit in an int and the
    // argument would get a wider type. The last value needs more than 32 bits, so it fails if I64
    // is read as a plain int.
    EXPECT_EQ(formatInsert("%1!d! %2!s! %3!I64d!", -2147483647 - 1, "x", -(1LL << 40)),
              "-2147483648 x -1099511627776");
}

TEST(FormatMessage, CallersBufferMustHoldTheTextAndItsNul) {
    char buffer[8];
    // Seven characters and the NUL fill the eight bytes exactly; one more character must fail and
    // not be cut short.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING, "1234567", 0, 0, buffer, 8, nullptr), 7u);
    EXPECT_STREQ(buffer, "1234567");
    SetLastError(0);
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING, "12345678", 0, 0, buffer, 8, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(FormatMessage, LengthLimitIsTheDocumentedOne) {
    // Lies between the recorded limit of 32767 and the documented 131072, so it tells the two
    // apart.
    const std::string long40k(40000, 'x');
    char* text = nullptr;
    const ULONG_PTR args[] = {reinterpret_cast<ULONG_PTR>(long40k.c_str())};
    // The low byte of the flags is 0, so no width applies and the text comes back without breaks.
    EXPECT_EQ(FormatMessageA(0x2500, "%1", 0, 0, reinterpret_cast<LPSTR>(&text), 0,
                             reinterpret_cast<va_list*>(const_cast<ULONG_PTR*>(args))),
              40000u);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), long40k);
    LocalFree(text);

    // 131073 characters, one more than the limit.
    const std::string tooLong(128 * 1024 + 1, 'x');
    const ULONG_PTR tooLongArgs[] = {reinterpret_cast<ULONG_PTR>(tooLong.c_str())};
    SetLastError(0);
    // A non-null start value proves that the failing call clears the pointer, so a caller that
    // frees it afterwards does no harm.
    text = reinterpret_cast<char*>(1);
    EXPECT_EQ(FormatMessageA(0x2500, "%1", 0, 0, reinterpret_cast<LPSTR>(&text), 0,
                             reinterpret_cast<va_list*>(const_cast<ULONG_PTR*>(tooLongArgs))),
              0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(text, nullptr);
    // An enormous field width fails the same way (widths are capped before padding).
    const ULONG_PTR wide[] = {0x7FFFFFFF, reinterpret_cast<ULONG_PTR>("x")};
    EXPECT_EQ(FormatMessageA(0x2500, "%1!*s!", 0, 0, reinterpret_cast<LPSTR>(&text), 0,
                             reinterpret_cast<va_list*>(const_cast<ULONG_PTR*>(wide))),
              0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
}

TEST(FormatMessage, OnlyStringSourcesAreFormatted) {
    char buffer[64];
    struct Case {
        DWORD flags;
        const void* source;
        va_list* args;
        DWORD error;
    };
    // System and module sources fail as "message not found". Mixing a string with another source,
    // naming no source, or passing a null string is a parameter error.
    const Case cases[] = {
        {FORMAT_MESSAGE_FROM_SYSTEM, nullptr, nullptr, ERROR_MR_MID_NOT_FOUND},
        {FORMAT_MESSAGE_FROM_HMODULE, nullptr, nullptr, ERROR_MR_MID_NOT_FOUND},
        {FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_SYSTEM, "x", nullptr,
         ERROR_INVALID_PARAMETER},
        {0, "x", nullptr, ERROR_INVALID_PARAMETER},
        {FORMAT_MESSAGE_FROM_STRING, nullptr, nullptr, ERROR_INVALID_PARAMETER},
        // An insertion needs arguments.
        {FORMAT_MESSAGE_FROM_STRING, "%1", nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        // Reset for each row, since several rows in turn expect the same code.
        SetLastError(0);
        EXPECT_EQ(FormatMessageA(c.flags, c.source, 0, 0, buffer, sizeof buffer, c.args), 0u)
            << c.flags;
        EXPECT_EQ(GetLastError(), c.error) << c.flags;
    }
    // Without insertions to make, no arguments are needed.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, "%1 %n", 0,
                             0, buffer, sizeof buffer, nullptr),
              5u);
    // %1 stays as written but %n is still turned into a line break: 2 + 1 + 2 = 5 characters.
    EXPECT_STREQ(buffer, "%1 \r\n");
    SetLastError(0);
    // Without the allocate flag there is nowhere to put the text.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING, "x", 0, 0, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(LocalFree, AcceptsNullAndReturnsNull) {
    EXPECT_EQ(LocalFree(nullptr), nullptr);
}

}  // namespace
