// The scanning engine on its own: its matches against a plain walker over
// the same tables, push-back and input, the bookkeeping of line numbers and
// the previous character, the default hooks, and the failures that end a scan.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "parsing/table_scanner.h"
#include "tests/parsing/scan_helpers.h"

namespace qf::test {
namespace {

// A scanner over bytes in memory. With spans it supplies chunks of the given
// size; without, it hands out one character per readChar call. With
// oneArea, every chunk is copied into the same area before it is supplied,
// as a stream's buffer refills: what the scanner still reads of the last
// chunk after asking for the next is overwritten.
class StringScanner : public TableScanner {
  public:
    StringScanner(std::string input, std::size_t chunk, bool spans, int capacity = 100)
        : TableScanner(capacity), input_(std::move(input)), chunk_(chunk), spans_(spans) {
        setStartCondition(scan::Start_Response);
    }

    // Every match as "<rule>:<text>", dropped bytes as "drop:<byte>", then
    // "END" or "FAIL:<text>".
    std::vector<std::string> all() {
        std::vector<std::string> out;
        try {
            for (;;) {
                int rule = nextMatch();
                flushDrops(out);
                if (rule == endOfInput) break;
                out.push_back(std::to_string(rule) + ":" + Escaped(token()));
            }
            out.push_back("END");
        } catch (const scanner_error& e) {
            flushDrops(out);
            out.push_back(std::string("FAIL:") + e.what());
        }
        return out;
    }

    std::vector<int> dropped;
    int readCalls = 0;
    int endCalls = 0;
    std::string more;  // handed over once when the input is exhausted
    bool oneArea = false;

  protected:
    int readChar() override {
        ++readCalls;
        if (position_ >= input_.size()) return -1;
        if (!spans_) return static_cast<unsigned char>(input_[position_++]);
        std::size_t n = std::min(chunk_, input_.size() - position_);
        const auto* at = reinterpret_cast<const unsigned char*>(input_.data()) + position_;
        position_ += n;
        if (oneArea) {
            area_.assign(at, at + n);
            at = area_.data();
        }
        supply(at + 1, at + n);
        return at[0];
    }
    int atEndOfInput() override {
        ++endCalls;
        if (more.empty()) return 1;
        input_ += std::exchange(more, {});
        return 0;
    }
    void echo(int c) override { dropped.push_back(c); }

  private:
    void flushDrops(std::vector<std::string>& out) {
        for (int c : dropped)
            out.push_back("drop:" + Escaped(std::string(1, static_cast<char>(c))));
        dropped.clear();
    }

    std::string input_;
    std::size_t chunk_;
    bool spans_;
    std::size_t position_ = 0;
    std::vector<unsigned char> area_;
};

// The matching rules written out plainly over the generated tables: one
// character at a time, every state recorded, the longest match found by
// stepping back through the record. None of the engine's shortcuts.
std::vector<std::string> referenceMatches(const std::string& input, int condition,
                                          int capacity = 100) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (;;) {
        std::vector<int> record{scan::scanStart[condition]};
        int i = 0;
        bool end = false;
        for (;;) {
            if (i >= capacity) {
                out.push_back("FAIL:Token buffer overflow");
                return out;
            }
            if (at + i >= input.size()) {
                end = true;
                break;
            }
            const unsigned char c = static_cast<unsigned char>(input[at + i]);
            const int next = scan::scanNext[record.back()][scan::scanClass[c]];
            ++i;
            record.push_back(next);
            if (next == scan::noState) {
                --i;
                break;
            }
            if (scan::scanDeadEnd[next]) break;
        }
        if (end && i == 0) break;
        int k = i;
        while (k > 0 && scan::scanAccept[record[k]] < 0) --k;
        if (k == 0) {
            out.push_back("drop:" + Escaped(input.substr(at, 1)));
            ++at;
            continue;
        }
        out.push_back(std::to_string(scan::scanAccept[record[k]]) + ":" +
                      Escaped(input.substr(at, k)));
        at += k;
    }
    out.push_back("END");
    return out;
}

// Inputs made of the bytes the grammar tells apart, with long digit runs now
// and then, so that digit runs cross spans and the buffer's end.
std::string randomInput(std::mt19937& random) {
    static const std::string alphabet =
        std::string("0123456789.Ee+- \t\r\n,;a#") + '\0' + "\x80\xFF";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 160);
    std::uniform_int_distribution<int> kind(0, 9);
    std::string s;
    for (int n = length(random); n > 0; --n) {
        if (kind(random) == 0)
            s += std::string(std::uniform_int_distribution<int>(1, 110)(random), '7');
        else
            s += alphabet[pick(random)];
    }
    return s;
}

TEST(TableScanner, MatchesThePlainWalkerInEveryChunking) {
    std::mt19937 random(1234);
    for (int n = 0; n < 1500; ++n) {
        const std::string input = randomInput(random);
        const std::vector<std::string> expected = referenceMatches(input, scan::Start_Response);
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{8},
                                  std::size_t{9}, std::size_t{101}, std::size_t{4096}}) {
            for (bool oneArea : {false, true}) {
                StringScanner scanner(input, chunk, true);
                scanner.oneArea = oneArea;
                ASSERT_EQ(scanner.all(), expected)
                    << Escaped(input) << ", chunks of " << chunk << (oneArea ? " in one area" : "");
            }
        }
        StringScanner byChar(input, 1, false);
        ASSERT_EQ(byChar.all(), expected) << Escaped(input) << ", one readChar per character";
    }
}

TEST(TableScanner, InitialConditionTakesOneByte) {
    StringScanner scanner("\n\n\x80x1", 4096, true);
    scanner.setStartCondition(scan::Start_Initial);
    EXPECT_EQ(scanner.nextMatch(), scan::Rule_Initial);
    EXPECT_EQ(scanner.token(), "x");
    EXPECT_EQ(scanner.dropped, (std::vector<int>{'\n', '\n', 0x80}));
}

TEST(TableScanner, InputTakesLookAheadThenSource) {
    // "12" is matched after reading "," as look-ahead.
    StringScanner scanner("12,ab\ncd", 3, true);
    ASSERT_EQ(scanner.nextMatch(), scan::Rule_Integer);
    EXPECT_EQ(scanner.token(), "12");
    EXPECT_EQ(scanner.input(), ',');
    EXPECT_EQ(scanner.input(), 'a');
    EXPECT_EQ(scanner.input(), 'b');
    EXPECT_EQ(scanner.input(), '\n');
    EXPECT_EQ(scanner.previousChar(), '\n');
    EXPECT_EQ(scanner.input(), 'c');
    EXPECT_EQ(scanner.input(), 'd');
    EXPECT_EQ(scanner.input(), -1);
    EXPECT_EQ(scanner.previousChar(), -1);
    // The token stays current; the input is used up.
    EXPECT_EQ(scanner.token(), "12");
    EXPECT_EQ(scanner.nextMatch(), TableScanner::endOfInput);
}

// The token is read where it lies in the span. A token that ends the span
// ("a" of "1,a", a text byte that needs no look-ahead) keeps its text when
// input or peek then ask for the next span, which overwrites the last.
TEST(TableScanner, ATokenOutlivesItsSpan) {
    for (bool byPeek : {false, true}) {
        SCOPED_TRACE(byPeek ? "peek" : "input");
        StringScanner scanner("1,ab,c", 3, true);
        scanner.oneArea = true;
        ASSERT_EQ(scanner.nextMatch(), scan::Rule_Integer);
        ASSERT_EQ(scanner.nextMatch(), scan::Rule_Separator);
        ASSERT_EQ(scanner.nextMatch(), scan::Rule_Text);
        EXPECT_EQ(scanner.token(), "a");
        if (byPeek) {
            EXPECT_EQ(scanner.peek(), 'b');
        }
        EXPECT_EQ(scanner.input(), 'b');
        EXPECT_EQ(scanner.token(), "a");
        EXPECT_EQ(scanner.unput('+'), '+');
        EXPECT_EQ(scanner.token(), "a");
        EXPECT_EQ(scanner.input(), '+');
        EXPECT_EQ(scanner.input(), ',');
        EXPECT_EQ(scanner.token(), "a");
    }
}

TEST(TableScanner, UnputIsScannedNext) {
    StringScanner scanner("5,", 4096, true);
    ASSERT_EQ(scanner.nextMatch(), scan::Rule_Integer);
    EXPECT_EQ(scanner.unput('\n'), '\n');
    EXPECT_EQ(scanner.unput('7'), '7');
    EXPECT_EQ(scanner.token(), "5");
    // Last pushed, first scanned: "7", then the line feed, then ",".
    EXPECT_EQ(scanner.nextMatch(), scan::Rule_Integer);
    EXPECT_EQ(scanner.token(), "7");
    EXPECT_EQ(scanner.previousChar(), '5');
    EXPECT_EQ(scanner.nextMatch(), scan::Rule_Newline);
    EXPECT_EQ(scanner.nextMatch(), scan::Rule_Separator);
    EXPECT_EQ(scanner.nextMatch(), TableScanner::endOfInput);
}

TEST(TableScanner, PeekLeavesTheCharacter) {
    StringScanner scanner("1", 4096, true);
    ASSERT_EQ(scanner.nextMatch(), scan::Rule_Integer);
    EXPECT_EQ(scanner.peek(), -1);
    StringScanner other("1 x", 1, true);
    ASSERT_EQ(other.nextMatch(), scan::Rule_Integer);
    EXPECT_EQ(other.token(), "1 ");
    EXPECT_EQ(other.peek(), 'x');
    EXPECT_EQ(other.peek(), 'x');
    EXPECT_EQ(other.input(), 'x');
    EXPECT_EQ(other.input(), -1);
}

TEST(TableScanner, PushBackOverflowEndsTheScan) {
    StringScanner scanner("1", 4096, true, 8);
    ASSERT_EQ(scanner.nextMatch(), scan::Rule_Integer);
    for (int n = 1; n < 8; ++n) scanner.unput('a');
    EXPECT_THROW(scanner.unput('a'), scanner_error);
    // Nothing goes on after a failure: every use raises it again.
    EXPECT_THROW(scanner.nextMatch(), scanner_error);
    EXPECT_THROW(scanner.input(), scanner_error);
    EXPECT_THROW(scanner.peek(), scanner_error);
    try {
        scanner.nextMatch();
    } catch (const scanner_error& e) {
        EXPECT_STREQ(e.what(), "Push-back buffer overflow");
    }
}

TEST(TableScanner, TokenBufferOverflowEndsTheScan) {
    StringScanner scanner(std::string(20, '9'), 4096, true, 10);
    for (int again = 0; again < 2; ++again) {
        try {
            scanner.nextMatch();
            ADD_FAILURE() << "matched";
        } catch (const scanner_error& e) {
            EXPECT_STREQ(e.what(), "Token buffer overflow");
        }
    }
}

TEST(TableScanner, BuffersThatCannotBeMadeFailConstruction) {
    try {
        StringScanner scanner("", 1, true, 0);
        ADD_FAILURE() << "constructed";
    } catch (const scanner_error& e) {
        EXPECT_STREQ(e.what(), "No space for scanner!");
    }
}

TEST(TableScanner, EndOfInputAsksTheHookOncePerEnd) {
    StringScanner scanner("1", 4096, true);
    scanner.more = "2\n";
    EXPECT_EQ(scanner.all(), (std::vector<std::string>{"1:1", "1:2", "5:\\x0A", "END"}));
    EXPECT_EQ(scanner.endCalls, 2);
}

TEST(TableScanner, EndOfInputIsNotAskedAgainWithinAScan) {
    // The source reports its end while the number may still grow; the match
    // is taken without asking the source again.
    StringScanner scanner("1.", 1, false);
    ASSERT_EQ(scanner.nextMatch(), scan::Rule_Real);
    EXPECT_EQ(scanner.readCalls, 3);
}

}  // namespace
}  // namespace qf::test
