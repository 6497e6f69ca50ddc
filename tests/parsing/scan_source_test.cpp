// Where the scanner's characters come from: bytes in memory and an input
// stream, the stream's state bits, and the bytes a finished scan hands back.
#include <gtest/gtest.h>

#include <string>

#include "errors/loc_com_error.h"
#include "tests/parsing/scan_helpers.h"

namespace qf::test {
namespace {

std::string str(std::span<const unsigned char> s) {
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

TEST(BytesScanSource, HandsOutChunksAndTakesBackTheUnused) {
    BytesScanSource source("abcdefg", 3);
    EXPECT_EQ(str(source.fetch()), "abc");
    EXPECT_EQ(str(source.fetch()), "def");
    source.unread(2);
    EXPECT_EQ(source.position(), 4u);
    EXPECT_EQ(str(source.fetch()), "efg");
    EXPECT_EQ(str(source.fetch()), "");
    EXPECT_EQ(str(source.fetch()), "");
}

TEST(StreamScanSource, ReadsNothingFromAStreamThatIsNotGood) {
    ScriptedInput input("123", 10);
    input.stream().setstate(std::ios_base::failbit);
    StreamScanSource source(input.stream());
    EXPECT_TRUE(source.fetch().empty());
    EXPECT_EQ(input.reads(), 0u);
}

TEST(StreamScanSource, EndOfInputSetsEofAndFail) {
    ScriptedInput input("12345", 2);
    StreamScanSource source(input.stream());
    std::string all;
    for (auto s = source.fetch(); !s.empty(); s = source.fetch()) all += str(s);
    EXPECT_EQ(all, "12345");
    EXPECT_EQ(input.stream().rdstate(), std::ios_base::eofbit | std::ios_base::failbit);
    const std::size_t reads = input.reads();
    EXPECT_TRUE(source.fetch().empty());
    EXPECT_EQ(input.reads(), reads);  // the end is not asked again
}

// The spans are the buffer's get area itself: what is handed back is unread
// there again, and nothing is read from the resource for it.
TEST(StreamScanSource, HandsOutTheGetAreaAndTakesBackItsEnd) {
    ScriptedInput input("abcdefg", 4);
    {
        StreamScanSource source(input.stream());
        const std::span<const unsigned char> first = source.fetch();
        EXPECT_EQ(str(first), "abcd");
        EXPECT_EQ(reinterpret_cast<const char*>(first.data()),
                  input.stream().buffer().unreadBegin() - 4);
        EXPECT_EQ(str(source.fetch()), "efg");
        source.unread(2);
        EXPECT_EQ(input.reads(), 2u);
    }
    EXPECT_EQ(input.rest(), "fg");
}

// A device read that times out on the second refill.
TEST(StreamScanSource, AFailingBufferSetsBad) {
    ScriptedInput input("", 2);
    input.resource().QueueReply("12", QF_STATUS_MAX_COUNT_READ);
    input.resource().FailNext(Op::Read, kTimeout, ScriptedError{}, 1);
    StreamScanSource source(input.stream());
    EXPECT_EQ(str(source.fetch()), "12");
    EXPECT_TRUE(source.fetch().empty());
    EXPECT_TRUE(input.stream().bad());
    EXPECT_TRUE(source.fetch().empty());
}

TEST(StreamScanSource, AFailingBufferPassesOnUnderABadbitMask) {
    ScriptedInput input("", 2);
    input.resource().QueueReply("12", QF_STATUS_MAX_COUNT_READ);
    input.resource().FailNext(Op::Read, kTimeout, ScriptedError{}, 1);
    input.stream().exceptions(std::ios_base::badbit);
    StreamScanSource source(input.stream());
    source.fetch();
    EXPECT_THROW(source.fetch(), loc_com_error);
}

// A list that ends at a line feed leaves the rest of the response in the
// stream, not in the scanner, whatever the refills.
TEST(StreamScanSource, AFinishedScanLeavesTheRestInTheStream) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{1000}}) {
        ScriptedInput input("1,2\n3,4\n", chunk);
        {
            StreamScanSource source(input.stream());
            RecordingSink sink;
            ResponseScanner scanner(source, ParseMode_I4List, sink, ",");
            scanner.nextToken();
            std::string words;
            for (int t; (t = scanner.nextToken()) != Token_Newline;) words += word(t, sink) + " ";
            EXPECT_EQ(words, "I:1 , I:2 ");
        }
        EXPECT_EQ(input.rest(), "3,4\n") << "chunks of " << chunk;
    }
}

// A scan that fails hands back what it had not taken, too.
TEST(StreamScanSource, AFailedScanLeavesTheRestInTheStream) {
    const std::string tooLong = std::string(150, '1');
    ScriptedInput input(tooLong + "\nnext", 1000);
    {
        StreamScanSource source(input.stream());
        RecordingSink sink;
        ResponseScanner scanner(source, ParseMode_R8List, sink, ",");
        scanner.nextToken();
        EXPECT_THROW(scanner.nextToken(), scanner_error);
    }
    // The scanner held its 100 characters; the rest is still there.
    EXPECT_EQ(input.rest(), std::string(50, '1') + "\nnext");
}

TEST(ResponseScanner, WritesNothingToStandardOutput) {
    ::testing::internal::CaptureStdout();
    ScanResult r = scanBytes("\n\n\x80\x81\r1\n");
    EXPECT_EQ(joined(r.tokens), "I:1 LF END");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// A failure of the scanner is told by its exception alone; nothing goes to
// standard error.
TEST(ResponseScanner, WritesNothingToStandardErrorOnAFailure) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(joined(scanBytes("1,2\n").tokens), "I:1 , I:2 LF END");
    EXPECT_EQ(joined(scanBytes(std::string(120, ' ') + "1").tokens), "FAIL:Token buffer overflow");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace qf::test
