// Output that reaches the write area by whole runs: a run longer than the area
// leaves in the same pieces as the same bytes put one at a time, and text formatted
// straight into the area is pending output like any other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/messages.h"
#include "tests/transport/buffer_fixture.h"
#include "transport/message_streams.h"

namespace qf::test {
namespace {

using qf::test::Call;
using qf::test::Op;
using qf::test::ScriptedError;
using qf::test::ScriptedResource;

std::string Bytes(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
    return s;
}

class PutAreaTest : public qf::test::BufferFixture {
  protected:
    // The resource's calls for a message put in runs of the given lengths and then
    // ended; an empty list of runs puts it one byte at a time.
    std::vector<Call> CallsFor(const std::string& message, LONG writeSize,
                               const std::vector<std::size_t>& runs) {
        resource->ClearCalls();
        auto buffer = MakeBuffer(1000, writeSize);
        if (runs.empty()) {
            for (char c : message) EXPECT_EQ(buffer->sputc(c), static_cast<unsigned char>(c));
        } else {
            std::size_t at = 0;
            for (std::size_t n : runs) {
                const std::size_t k = std::min(n, message.size() - at);
                EXPECT_EQ(buffer->sputn(message.data() + at, static_cast<std::streamsize>(k)),
                          static_cast<std::streamsize>(k));
                at += k;
            }
            EXPECT_EQ(at, message.size());
        }
        buffer->sendWithEnd();
        return resource->Calls();
    }
};

TEST_F(PutAreaTest, RunsLeaveInTheSamePiecesAsSingleBytes) {
    const struct {
        LONG writeSize;
        std::size_t length;
        std::vector<std::size_t> runs;
    } cases[] = {
        {10, 10, {10}},
        {10, 11, {11}},
        {10, 20, {20}},
        {10, 21, {21}},
        {10, 35, {3, 32}},
        {10, 35, {10, 25}},
        {10, 35, {9, 1, 1, 24}},
        {10, 100, {50, 50}},
        {1, 5, {5}},
        {1, 5, {2, 3}},
        {7, 7, {1, 6}},
        {7, 15, {7, 1, 7}},
        {1000, 2001, {999, 1002}},
        {1000, 3000, {3000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "area " << c.writeSize << ", " << c.length << " bytes");
        const std::string message = Bytes(c.length);
        const std::vector<Call> reference = CallsFor(message, c.writeSize, {});
        const std::vector<Call> runs = CallsFor(message, c.writeSize, c.runs);
        ASSERT_EQ(runs.size(), reference.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].op, reference[i].op);
            EXPECT_EQ(runs[i].bytes, reference[i].bytes);
            EXPECT_EQ(runs[i].end, reference[i].end);
        }
    }
}

TEST_F(PutAreaTest, APieceThatFailsStopsTheRunAndIsKept) {
    ScriptedError scripted;
    scripted.description = u"bus error";
    resource->FailNext(Op::Write, _HRESULT_TYPEDEF_(0xBFFF0011), scripted, 1);
    auto buffer = MakeBuffer(1000, 4);
    // Two pieces leave from the run; the second fails.
    EXPECT_THROW(buffer->sputn(Bytes(13).data(), 13), loc_com_error);
    const std::vector<std::string> writes = resource->Writes();
    EXPECT_EQ(writes, (std::vector<std::string>{"abcd", "efgh"}));
    ASSERT_NE(buffer->storedError(), nullptr);
    EXPECT_EQ(buffer->storedError()->hresult(), _HRESULT_TYPEDEF_(0xBFFF0011));
    // END is back as it was and nothing of the run is pending.
    EXPECT_EQ(resource->SendEnd(), VARIANT_TRUE);
    resource->ClearCalls();
    buffer->sendWithoutEnd();
    EXPECT_TRUE(resource->Calls().empty());
}

TEST_F(PutAreaTest, TextFormattedIntoTheAreaIsPendingOutput) {
    MessageOutputStream stream(MakeBuffer(1000, 8));
    const auto put = [&](const std::string& text) {
        stream.writeFormatted<4>([&](char* out) {
            EXPECT_LE(text.size(), 4u);
            return std::copy(text.begin(), text.end(), out);
        });
    };
    // Room for four: straight into the area, nothing sent.
    put("ab");
    put("cdef");
    EXPECT_TRUE(resource->Calls().empty());
    // Two free: through the ordinary write, which sends the full area first.
    put("ghij");
    EXPECT_EQ(resource->Writes(), std::vector<std::string>{"abcdefgh"});
    EXPECT_TRUE(stream.good());
    stream.sendWithEnd();
    EXPECT_EQ(resource->Writes(), (std::vector<std::string>{"abcdefgh", "ij\n"}));
}

TEST_F(PutAreaTest, AFailedStreamTakesNoFormattedText) {
    MessageOutputStream stream(MakeBuffer(1000, 8));
    stream.setstate(std::ios_base::badbit);
    stream.writeFormatted<4>([](char* out) { return std::copy_n("abcd", 4, out); });
    stream.clear();
    stream.sendWithoutEnd();
    EXPECT_TRUE(resource->Calls().empty());
}

TEST_F(PutAreaTest, AFailedSendWhileFormattingShowsAsBadbit) {
    resource->FailNext(Op::Write, _HRESULT_TYPEDEF_(0xBFFF0011));
    MessageOutputStream stream(MakeBuffer(1000, 4));
    stream.writeFormatted<4>([](char* out) { return std::copy_n("abc", 3, out); });
    stream.writeFormatted<4>([](char* out) { return std::copy_n("defg", 4, out); });
    EXPECT_TRUE(stream.bad());
    ASSERT_NE(stream.storedError(), nullptr);
    EXPECT_EQ(stream.storedError()->hresult(), _HRESULT_TYPEDEF_(0xBFFF0011));
}

}  // namespace
}  // namespace qf::test
