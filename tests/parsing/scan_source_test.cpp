// Where the scanner's characters come from: bytes in memory and an input
// stream, the stream's state bits, and the bytes a finished scan hands back.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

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

// A stream buffer that fails on its second refill, as a device read that
// times out.
class FailingStreambuf final : public std::streambuf {
  protected:
    int_type underflow() override {
        if (calls_++ > 0) throw std::runtime_error("read timed out");
        setg(first_, first_, first_ + 2);
        return traits_type::to_int_type(first_[0]);
    }

  private:
    char first_[2] = {'1', '2'};
    int calls_ = 0;
};

TEST(StreamScanSource, ReadsNothingFromAStreamThatIsNotGood) {
    ChunkedStreambuf buffer("123", 10);
    std::istream stream(&buffer);
    stream.setstate(std::ios_base::failbit);
    StreamScanSource source(stream);
    EXPECT_TRUE(source.fetch().empty());
    EXPECT_EQ(buffer.underflows(), 0u);
}

TEST(StreamScanSource, EndOfInputSetsEofAndFail) {
    ChunkedStreambuf buffer("12345", 2);
    std::istream stream(&buffer);
    StreamScanSource source(stream);
    std::string all;
    for (auto s = source.fetch(); !s.empty(); s = source.fetch()) all += str(s);
    EXPECT_EQ(all, "12345");
    EXPECT_EQ(stream.rdstate(), std::ios_base::eofbit | std::ios_base::failbit);
    const std::size_t underflows = buffer.underflows();
    EXPECT_TRUE(source.fetch().empty());
    EXPECT_EQ(buffer.underflows(), underflows);  // the end is not asked again
}

TEST(StreamScanSource, AFailingBufferSetsBad) {
    FailingStreambuf buffer;
    std::istream stream(&buffer);
    StreamScanSource source(stream);
    EXPECT_EQ(str(source.fetch()), "12");
    EXPECT_TRUE(source.fetch().empty());
    EXPECT_TRUE(stream.bad());
    EXPECT_TRUE(source.fetch().empty());
}

TEST(StreamScanSource, AFailingBufferPassesOnUnderABadbitMask) {
    FailingStreambuf buffer;
    std::istream stream(&buffer);
    stream.exceptions(std::ios_base::badbit);
    StreamScanSource source(stream);
    source.fetch();
    EXPECT_THROW(source.fetch(), std::runtime_error);
}

// A list that ends at a line feed leaves the rest of the response in the
// stream, not in the scanner, whatever the refills.
TEST(StreamScanSource, AFinishedScanLeavesTheRestInTheStream) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{1000}}) {
        ChunkedStreambuf buffer("1,2\n3,4\n", chunk);
        std::istream stream(&buffer);
        {
            StreamScanSource source(stream);
            RecordingSink sink;
            ResponseScanner scanner(source, ParseMode_I4List, sink, ",");
            scanner.nextToken();
            std::string words;
            for (int t; (t = scanner.nextToken()) != Token_Newline;) words += word(t, sink) + " ";
            EXPECT_EQ(words, "I:1 , I:2 ");
        }
        std::string rest;
        for (int c; (c = stream.get()) != EOF;) rest.push_back(static_cast<char>(c));
        EXPECT_EQ(rest, "3,4\n") << "chunks of " << chunk;
    }
}

// A scan that fails hands back what it had not taken, too.
TEST(StreamScanSource, AFailedScanLeavesTheRestInTheStream) {
    const std::string tooLong = std::string(150, '1');
    ChunkedStreambuf buffer(tooLong + "\nnext", 1000);
    std::istream stream(&buffer);
    {
        StreamScanSource source(stream);
        RecordingSink sink;
        ResponseScanner scanner(source, ParseMode_R8List, sink, ",");
        scanner.nextToken();
        EXPECT_THROW(scanner.nextToken(), scanner_error);
        EXPECT_EQ(scanner.errorText(), "Token buffer overflow");
    }
    // The scanner held its 100 characters; the rest is still there.
    EXPECT_EQ(buffer.consumed(), 100u);
}

TEST(ResponseScanner, WritesNothingToStandardOutput) {
    ::testing::internal::CaptureStdout();
    ScanResult r = scanBytes("\n\n\x80\x81\r1\n");
    EXPECT_EQ(joined(r.tokens), "I:1 LF END");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(ResponseScanner, ErrorTextIsEmptyUntilAFailure) {
    EXPECT_EQ(scanBytes("1,2\n").errorText, "");
    EXPECT_EQ(scanBytes(std::string(120, ' ') + "1").errorText, "Token buffer overflow");
}

}  // namespace
}  // namespace qf::test
