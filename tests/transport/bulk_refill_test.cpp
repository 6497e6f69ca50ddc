// A bulk reader's refill: the same Read and LastStatus as an underflow, the
// reply's first bytes straight to the reader, the rest in the get area, and
// the buffer afterwards as if the chunk had been read through it.
#include <gtest/gtest.h>

#include <string>

#include "tests/transport/buffer_fixture.h"

namespace qf::test {
namespace {

class CollectingSink final : public BulkDataSink {
  public:
    void take(const char* bytes, std::size_t count) override { taken.append(bytes, count); }
    std::string taken;
};

class BulkRefillTest : public BufferFixture {
  protected:
    std::string Unread(const MessageStreamBuffer& b) {
        return {b.unreadBegin(), b.unreadEnd()};
    }
    CollectingSink sink;
    std::size_t taken = 0;
};

TEST_F(BulkRefillTest, AsksWhatUnderflowAsksAndSplitsTheReply) {
    resource->QueueReply("abcdef", QF_STATUS_MAX_COUNT_READ);
    auto b = MakeBuffer(6);
    ASSERT_TRUE(b->refillInto(4, sink, taken));
    EXPECT_EQ(taken, 4u);
    EXPECT_EQ(sink.taken, "abcd");
    EXPECT_EQ(Unread(*b), "ef");
    EXPECT_EQ(resource->Order(), (std::vector<Op>{Op::Read, Op::LastStatus}));
    EXPECT_EQ(resource->CallsOf(Op::Read)[0].count, 6);
}

// With bytes left in the get area, or the response's end still to report,
// a bulk refill reads nothing: those come first.
TEST_F(BulkRefillTest, ReadsNothingWhileTheAreaHasBytesOrAnEndToReport) {
    resource->QueueReply("ab", QF_STATUS_END);
    auto b = MakeBuffer(10);
    ASSERT_EQ(b->sgetc(), 'a');
    EXPECT_FALSE(b->refillInto(4, sink, taken));
    b->takeUnread(2);
    EXPECT_FALSE(b->refillInto(4, sink, taken));
    EXPECT_EQ(b->sgetc(), std::char_traits<char>::eof());
    EXPECT_EQ(resource->CallsOf(Op::Read).size(), 1u);
    EXPECT_EQ(sink.taken, "");
}

TEST_F(BulkRefillTest, AnEmptyReplyCountsAsARefillThatTookNothing) {
    resource->QueueReply("", QF_STATUS_MAX_COUNT_READ);
    auto b = MakeBuffer(10);
    EXPECT_TRUE(b->refillInto(4, sink, taken));
    EXPECT_EQ(taken, 0u);
    EXPECT_EQ(resource->CallsOf(Op::Read).size(), 1u);
}

// A chunk taken whole ends the response when its status says so: end-of-file
// comes once; otherwise the response is unfinished and a discard drains it.
TEST_F(BulkRefillTest, AWholeChunkTakenLeavesTheResponseStateAsReadingIt) {
    resource->QueueReply("abcd", QF_STATUS_END);
    auto b = MakeBuffer(4);
    ASSERT_TRUE(b->refillInto(4, sink, taken));
    EXPECT_EQ(Unread(*b), "");
    EXPECT_EQ(b->sgetc(), std::char_traits<char>::eof());

    resource->QueueReply("abcd", QF_STATUS_MAX_COUNT_READ);
    resource->SetPendingResponse("rest");
    ASSERT_TRUE(b->refillInto(4, sink, taken));
    b->discardInput();
    EXPECT_EQ(resource->CallsOf(Op::ReadAsString).size(), 1u);
}

TEST_F(BulkRefillTest, AFailedReadIsStoredAndPassedOn) {
    resource->FailNext(Op::Read, kTimeout);
    auto b = MakeBuffer(4);
    EXPECT_THROW(b->refillInto(4, sink, taken), loc_com_error);
    ASSERT_NE(b->storedError(), nullptr);
    EXPECT_EQ(Unread(*b), "");
}

}  // namespace
}  // namespace qf::test
