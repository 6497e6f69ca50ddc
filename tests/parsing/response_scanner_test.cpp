// The response scanner's tokens and values, for inputs chosen to pin down the
// grammar's corners, scanned whole and in every chunking.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/parsing/scan_helpers.h"

namespace qf::test {
namespace {

using namespace std::string_literals;

// Holds the response scanner to one set of tokens, however its input arrives and whichever way its
// numbers are read. A table of inputs and expected token words is run whole, in chunks, through a
// message stream and with runs of plain items taken ahead of the single tokens. Random responses
// then compare the direct reading of numbers, the runs and the storing into rooms with the
// automaton alone, which serves as the reference. A separate test looks at the state a run leaves
// behind, because the next token is read from that state.
struct Case {
    const char* name;
    std::string input;
    std::string tokens;  // joined words, see scan_helpers.h
    // Each character is a separator of its own, so with the default both "1,2" and "1;2" give I:1
    // , I:2 END; the word for a separator is a comma whichever character stood there.
    std::string separators = ",;";
    ParseMode mode = ParseMode_R8List;
    // What the scanner keeps of the input after a single number: ",2.5\n" for "1.5,2.5\n" in
    // ParseMode_Number. Cases that leave it out expect nothing to be kept.
    std::string savedRest = "";
};

// Builds inputs of an exact length for the token buffer's limit: "1" and 98 zeros are 99
// characters and still a number, while one zero more must fail with an overflow.
std::string repeated(char c, std::size_t n) {
    return std::string(n, c);
}

// Default separators ",;" and a list mode unless a case says otherwise.
const std::vector<Case> cases = {
    // Lists as instruments send them.
    {"RealThenInteger", "1.5,2\n", "R:1.5 , I:2 LF END"},
    {"ExponentForms", "+1.00000E+00,-2.5E-01\n", "R:1 , R:-0.25 LF END"},
    {"SemicolonSeparates", "1;2;3", "I:1 , I:2 , I:3 END"},
    {"EmptyItems", "1,,2", "I:1 , , I:2 END"},
    {"TrailingSeparator", "1,2,\n", "I:1 , I:2 , LF END"},
    {"SecondLineIsScannedToo", "1\n2\n", "I:1 LF I:2 LF END"},

    // Blanks around numbers.
    {"BlankBeforeSeparator", "0.5 ,1", "R:0.5 , I:1 END"},
    {"SignedDecimalTakesNoTrailingBlank", "-0.5 ,1", "S:-0.5  , I:1 END"},
    {"CarriageReturnEndsReal", "0.5\r\n", "R:0.5 LF END"},
    {"SignedDecimalThenCarriageReturn", "-0.5\r\n", "S:-0.5\\x0D LF END"},
    {"LeadingAndTrailingBlanksOfInteger", "  7  ,8", "I:7 , I:8 END"},
    {"TabIsBlank", "\t7\t,8", "I:7 , I:8 END"},
    {"BlankBetweenNumbersMakesText", "1.5 2.5\n", "S:1.5 2.5 LF END"},
    {"BlanksAroundSeparators", "1.5 , 2.5", "R:1.5 , R:2.5 END"},

    // Decimal points.
    {"PointAfterDigits", "5.", "R:5 END"},
    {"PointBeforeDigits", ".5", "R:0.5 END"},
    {"BlankThenDigitsThenPoint", " 5.", "S: 5. END"},
    {"SignedLeadingPoint", "-.5", "R:-0.5 END"},
    {"SignedTrailingPoint", "-5.", "S:-5. END"},
    {"LonePoint", ".", "S:. END"},
    {"PointExponent", "5.E3", "R:5000 END"},
    {"LeadingPointExponent", ".5e1", "R:5 END"},

    // Integers and their range.
    {"Int32Max", "2147483647", "I:2147483647 END"},
    {"BeyondInt32Max", "2147483648", "R:2147483648 END"},
    {"Int32Min", "-2147483648", "I:-2147483648 END"},
    {"BelowInt32Min", "-2147483649", "R:-2147483649 END"},
    {"NegativeZero", "-0", "I:0 END"},
    {"LeadingZeros", "007", "I:7 END"},
    {"LongInteger", "123456789012345678901234567890", "R:1.2345678901234568e+29 END"},

    // Exponents.
    {"ExponentBeyondDouble", "1E999", "S:1E999 END"},
    {"NegativeExponentBeyondDouble", "-1E999\n", "S:-1E999 LF END"},
    {"ExponentBelowDouble", "1E-999", "R:0 END"},
    {"NegativeUnderflow", "-1E-999", "R:-0 END"},
    {"SmallestSubnormal", "4.9406564584124654E-324", "R:5e-324 END"},
    {"LargestDouble", "1.7976931348623157E308", "R:1.7976931348623157e+308 END"},
    {"ExponentWithoutDigits", "1E,2", "S:1E , I:2 END"},
    {"ExponentSignWithoutDigits", "1E+\n", "S:1E+ LF END"},
    {"LowercaseExponent", "2e2", "R:200 END"},

    // Blanks inside number tokens count as absent.
    {"BlankAfterSign", "+ 5", "I:5 END"},
    {"BlankAfterNegativeSign", "- 5,1", "I:-5 , I:1 END"},
    {"BlankBeforeExponentLetter", "1 E5", "R:100000 END"},
    {"BlankAfterExponentLetter", "1E 5", "R:100000 END"},
    {"BlankAfterExponentSign", "1.5E- 3", "R:0.0015 END"},
    {"BlanksEverywhere", " - 1 E - 3 ,", "R:-0.001 , END"},
    {"SignedDecimalTakesNoBlankBeforeExponent", " - 1.5 E - 3", "S: - 1.5 E - 3 END"},
    {"BlankBeforeExponentSign", "1.5E -3", "R:0.0015 END"},

    // Texts.
    {"NumberThenLetters", "12abc,3", "S:12abc , I:3 END"},
    {"HexForm", "#H1F\n", "S:#H1F LF END"},
    {"QuotedText", "\"a,b\"\n", "S:\"a , S:b\" LF END"},
    {"WordsWithBlanks", "ON OFF;1", "S:ON OFF , I:1 END"},
    {"LoneSign", "+,-", "S:+ , S:- END"},
    {"ExponentLetterAlone", "E5", "S:E5 END"},

    // Bytes that start nothing.
    {"EmptyInput", "", "END"},
    {"OnlyLineFeeds", "\n\n\n", "END"},
    {"LineFeedsBeforeResponse", "\n\n1\n", "I:1 LF END"},
    {"HighByteAfterNumberMakesText", "5\x80", "S:5\\x80 END"},
    {"HighByteAtTokenStartDropped",
     "\x80\xFF"
     "5,\xC3"
     "6",
     "I:5 , I:6 END"},
    {"HighBytesInsideText",
     "a\xE9\xFF"
     "b,1",
     "S:a\\xE9\\xFFb , I:1 END"},
    {"OnlyHighBytes", "\x80\x81", "END"},
    {"LoneCarriageReturnDropped", "\r,1", ", I:1 END"},
    {"NulIsBlank",
     "\x00"
     "5"s,
     "I:5 END"},
    {"NulStartsText",
     "\x00"
     "a"s,
     "S:\\x00a END"},

    // Separators other than the default.
    {"CommaIsTextWhenNotSeparator", "12,5;7", "S:12,5 , I:7 END", ";"},
    {"CommaStartsText", ",5;7", "S:,5 , I:7 END", ";"},
    {"CommaInsideText", "a,b;c", "S:a,b , S:c END", ";"},
    {"BlankSeparator", "1 2 3\n", "I:1 , I:2 , I:3 LF END", " "},
    {"CommaAsBlankOfBlankSeparator", "1,5 2", "S:1,5 , I:2 END", " "},
    {"LineFeedSeparator", "1\n2\n", "I:1 , I:2 , END", "\n"},
    {"HighByteSeparator",
     "1\xFF"
     "2",
     "I:1 , I:2 END", "\xFF"},
    {"EndOfInputIsNoSeparator", "1", "I:1 END", "\xFF"},
    {"SeveralSeparators", "1:2/3", "I:1 , I:2 , I:3 END", ":/"},

    // The single-number modes: the number stays a number, whatever follows.
    // The rest after the number is kept in ParseMode_Number, dropped in
    // ParseMode_NumberFlush.
    {"NumberModeKeepsRest", "1.5,2.5\n", "R:1.5 END", ",", ParseMode_Number, ",2.5\n"},
    {"FlushModeDropsRest", "1.5,2.5\n", "R:1.5 END", ",", ParseMode_NumberFlush},
    {"NumberModeTextAfterStaysRest", "12abc", "I:12 END", ",", ParseMode_Number, "abc"},
    {"NumberModeLineFeedsBefore", "\n\n42", "I:42 END", ",", ParseMode_Number},
    {"NumberModeLeavesNoRestForText", "1E999,2\n", "S:1E999,2\\x0A END", ",", ParseMode_Number},
    {"NumberModeTextToken", "abc\n", "S:abc LF END", ",", ParseMode_Number},
    {"FlushModeText", "abc\n", "S:abc LF END", ",", ParseMode_NumberFlush},
    {"FlushMode", "7,8,9\n", "I:7 END", ",", ParseMode_NumberFlush},

    // The 100-character token buffer.
    {"TextOf300Characters", repeated('x', 300) + ",1", "S:" + repeated('x', 300) + " , I:1 END"},
    {"NumberOf99Characters", "1" + repeated('0', 98) + "\n", "R:1e+98 LF END"},
    {"NumberOf100Characters", "1" + repeated('0', 99) + "\n", "FAIL:Token buffer overflow"},
    {"NumberOf100CharactersAtEnd", "1" + repeated('0', 99), "FAIL:Token buffer overflow"},
    {"BlanksAndDigitOf99Characters", repeated(' ', 98) + "1", "I:1 END"},
    {"BlanksAndDigitOf100Characters", repeated(' ', 99) + "1", "FAIL:Token buffer overflow"},
    {"HundredTwentyBlanksThenNumber", repeated(' ', 120) + "1", "FAIL:Token buffer overflow"},
    {"LongBlankRunBeforeText", repeated(' ', 120) + "a", "FAIL:Token buffer overflow"},
    {"TextAfterLongRealIsWhole", "1." + repeated('5', 90) + "x" + repeated('y', 200),
     "S:1." + repeated('5', 90) + "x" + repeated('y', 200) + " END"},
    {"ManyDroppedBytes", repeated('\x80', 5000) + "1", "I:1 END"},

    // The Any list reads the same tokens.
    {"AnyList", "1,abc,2.5\n", "I:1 , S:abc , R:2.5 LF END", ",;", ParseMode_AnyList},
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print a case's
// parameter. Escaping keeps control characters and high bytes readable there.
void PrintTo(const Case& c, std::ostream* os) {
    *os << Escaped(c.input);
}

// Needs no state of its own; each TEST_P below runs once for every entry of the table.
class TokenTable : public ::testing::TestWithParam<Case> {};

TEST_P(TokenTable, WholeInput) {
    const Case& c = GetParam();
    // The table's words are the expectation for both ways of reading numbers, so a fault shared by
    // the two is caught here, where comparing them with each other would miss it.
    for (auto numbers : {ResponseScanner::Numbers::PlainOnesDirect,
                         ResponseScanner::Numbers::AllThroughTheAutomaton}) {
        ScanResult r = scanBytes(c.input, c.mode, c.separators, SIZE_MAX, numbers);
        EXPECT_EQ(joined(r.tokens), c.tokens);
        // Escaped on both sides so that a mismatch in line feeds or high bytes can be read in the
        // message.
        EXPECT_EQ(Escaped(r.savedRest), Escaped(c.savedRest));
    }
}

// The same tokens whatever the sizes of the spans the source hands out.
TEST_P(TokenTable, EveryChunking) {
    const Case& c = GetParam();
    // A chunk of 1 puts a span's end between any two characters, inside signs, exponents and blank
    // runs alike. Empty input runs no pass here.
    for (std::size_t chunk = 1; chunk <= c.input.size(); ++chunk)
        EXPECT_EQ(joined(scanBytes(c.input, c.mode, c.separators, chunk).tokens), c.tokens)
            << "chunks of " << chunk;
}

// The same tokens through a message input stream whose buffer refills in
// chunks.
TEST_P(TokenTable, ThroughAStream) {
    const Case& c = GetParam();
    // Chunks of 1 and 3 force refills within tokens; at 1000 most cases fit in one chunk, though
    // ManyDroppedBytes, at 5001 bytes, still needs several.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
        ScriptedInput input(std::string(c.input), chunk);
        StreamScanSource source(input.stream());
        EXPECT_EQ(joined(scanWith(source, c.mode, c.separators).tokens), c.tokens)
            << "chunks of " << chunk;
    }
}

// The same tokens with runs of plain items taken wherever one can start.
TEST_P(TokenTable, InRuns) {
    const Case& c = GetParam();
    // Going one past the input's size gives the empty input a pass too, and adds a chunk larger
    // than the whole input for the others.
    for (std::size_t chunk = 1; chunk <= c.input.size() + 1; ++chunk) {
        BytesScanSource source(c.input, chunk);
        // scanWithRuns writes each item of a run as its number and a comma, so the words match the
        // table whether an item came from a run or from single tokens. "1;2;3" gives I:1 , I:2 ,
        // I:3 END either way.
        EXPECT_EQ(joined(scanWithRuns(source, c.mode, c.separators).tokens), c.tokens)
            << "chunks of " << chunk;
    }
}

// The case's name becomes part of the test's name, so names in the table must be unique and made
// of letters and digits; GoogleTest rejects duplicates and names with blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(Scanner, TokenTable, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Responses made mostly of numbers in all their forms, with the bytes that
// border them: the numbers read directly must be the automaton's tokens.
std::string randomResponse(std::mt19937& random) {
    auto uniform = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    // Lone signs, points and exponent letters turn neighbouring digits into texts or incomplete
    // numbers, and 1E999 and 2147483648 lie beyond the range of a double and of an int32.
    static const char* const pieces[] = {
        "0", "7", "12",   "-",   "+",       ".",  "E",  "e",   " ",     "\r",     "\n",        ",",
        ";", "x", "\x80", "1.5", "-2.5E-3", ".5", "5.", "-5.", "1E999", "1e-999", "2147483648"};
    std::string s;
    for (int n = uniform(0, 40); n > 0; --n) {
        // Kinds 0 to 5 of the ten make a number, so about six pieces in ten are numbers or
        // fragments of one.
        const int kind = uniform(0, 9);
        if (kind < 6) {
            // A number, mostly plain.
            if (uniform(0, 2) == 0) s += uniform(0, 1) ? '-' : '+';
            // Kind 0 allows up to 110 digits, enough to overflow the 100-character token buffer;
            // other kinds stop at 18. The count may be 0, which leaves forms such as "-.66" or a
            // bare sign.
            s += std::string(static_cast<std::size_t>(uniform(0, kind == 0 ? 110 : 18)), '3');
            if (uniform(0, 1))
                s += '.' + std::string(static_cast<std::size_t>(uniform(0, 20)), '6');
            // Exponents run up to 400 either way, so some numbers overflow a double and must come
            // out as texts, while others underflow to zero.
            if (uniform(0, 2) == 0)
                s += std::string(uniform(0, 1) ? "E" : "e") + (uniform(0, 1) ? "-" : "") +
                     std::to_string(uniform(0, 400));
        } else {
            s += pieces[uniform(0, static_cast<int>(std::size(pieces)) - 1)];
        }
        // One piece in four gets no separator and runs into the next, so "33" followed by "x"
        // makes the single text 33x.
        if (uniform(0, 3)) s += ",;\n"[uniform(0, 2)];
    }
    return s;
}

// A run that reads items across the ends of the spans leaves the scanner as
// the automaton would: the separator is the token and the number's last
// character the previous one, wherever the span's end cut the item.
TEST(ResponseScanner, RunsAcrossSpansLeaveTheLastItemsState) {
    // The final 6 is followed by a line feed instead of a separator, so it cannot belong to a run
    // and has to come from nextToken.
    const std::string input = "1.5,-2.25,3E2,47,5.,6\n";
    // The last characters of the first five numbers in order: 5 of 1.5, 5 of -2.25, 2 of 3E2, 7 of
    // 47 and the point of 5.
    const std::string lastChars = "5527.";
    for (std::size_t chunk = 1; chunk <= input.size(); ++chunk) {
        // Through a stream, whose buffer the next chunk overwrites.
        ScriptedInput bytes(std::string(input), chunk);
        StreamScanSource source(bytes.stream());
        RecordingSink sink;
        ResponseScanner scanner(source, ParseMode_R8List, sink, ",");
        // The first call returns the mode and no item, so it has to come before plainItems is
        // asked for a run.
        ASSERT_EQ(scanner.nextToken(), ParseMode_R8List);
        std::size_t taken = 0;
        for (bool more = true; more;) {
            // A result of 0 means that no run starts here, and the item is left to nextToken
            // below. How many items a run covers depends on the chunk, so only the running total
            // is checked.
            if (const std::size_t run = scanner.plainItems()) {
                taken += run;
                ASSERT_LE(taken, lastChars.size()) << "chunks of " << chunk;
                EXPECT_EQ(scanner.token(), ",") << "chunks of " << chunk;
                // taken counts the numbers so far, so the last one has index taken - 1: after a
                // first run of two items this is lastChars[1], the 5 that ends -2.25.
                EXPECT_EQ(scanner.previousChar(), lastChars[taken - 1])
                    << "chunks of " << chunk << " after " << taken;
            }
            // Reads one item as single tokens after each attempt at a run, so the loop moves on
            // even when no run can start.
            const int token = scanner.nextToken();
            more = token != Token_End;
            if (token == Token_Integer || token == Token_Real) {
                ++taken;
                // A number's separator is read along with it, so that the next plainItems call
                // begins at the start of an item. After the final 6 comes the line feed, which
                // ends the loop.
                if (scanner.nextToken() != Token_Separator) break;
            }
        }
        // However the items were split between runs and single tokens, the sink must have received
        // each number exactly once.
        EXPECT_EQ(sink.numbers.size(), 6u) << "chunks of " << chunk;
    }
}

TEST(ResponseScanner, PlainNumbersReadDirectlyAreTheAutomatonsTokens) {
    std::mt19937 random(99);
    const ParseMode modes[] = {ParseMode_R8List, ParseMode_AnyList, ParseMode_Number,
                               ParseMode_NumberFlush};
    // Several sets hold a character that can also occur in a number: a digit, the exponent letter
    // or a blank. Direct reading must give such a character the same meaning as the automaton
    // does.
    const char* const separatorSets[] = {",;", ";", " ", "5", "\n", "E"};
    for (int n = 0; n < 3000; ++n) {
        const std::string input = randomResponse(random);
        const ParseMode mode = modes[n % std::size(modes)];
        // Dividing by 4 changes the set only after all four modes have had a turn, so 24
        // successive values of n cover every pairing. For n = 5 it is ParseMode_AnyList with ";".
        const char* separators = separatorSets[(n / 4) % std::size(separatorSets)];
        // Scanned once, whole and without direct reading, as the reference for every chunk size
        // below.
        const ScanResult expected = scanBytes(input, mode, separators, SIZE_MAX,
                                              ResponseScanner::Numbers::AllThroughTheAutomaton);
        for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{150}, SIZE_MAX}) {
            const ScanResult got = scanBytes(input, mode, separators, chunk);
            // A scanner failure is recorded as a last FAIL word, so an overflow of the token
            // buffer must also come after the same tokens.
            ASSERT_EQ(joined(got.tokens), joined(expected.tokens))
                << Escaped(input) << " separators " << Escaped(separators) << " chunks " << chunk;
            ASSERT_EQ(got.savedRest, expected.savedRest) << Escaped(input);
            // Taken in runs of plain items wherever a run can start.
            BytesScanSource source(input, chunk);
            const ScanResult runs = scanWithRuns(source, mode, separators);
            ASSERT_EQ(joined(runs.tokens), joined(expected.tokens))
                << Escaped(input) << " separators " << Escaped(separators) << " chunks " << chunk
                << " in runs";
            ASSERT_EQ(runs.savedRest, expected.savedRest) << Escaped(input);
            // And with the numbers of runs stored straight into rooms of a
            // few numbers, which fill up part-way through runs.
            BytesScanSource again(input, chunk);
            // The rooms hold 1, 2 or 3 numbers as n changes. The sink hands out a new room on
            // every request, so numbers written to an earlier room are missing from the words.
            const ScanResult stored = scanWithRuns(again, mode, separators, 1 + n % 3);
            // A room holds doubles, so an integer stored there is recorded as R:47 where the
            // automaton gives I:47. Rewriting both sides as reals leaves only the values and their
            // order to compare.
            ASSERT_EQ(joined(integersAsReals(stored.tokens)),
                      joined(integersAsReals(expected.tokens)))
                << Escaped(input) << " separators " << Escaped(separators) << " chunks " << chunk
                << " into rooms";
        }
    }
}

}  // namespace
}  // namespace qf::test
