// SetBufferSize: which buffer a mask selects, the size check, and how long a
// new size lasts.
#include "tests/component/fixture.h"

namespace qf::test {
namespace {

using BufferSizeTest = AttachedTest;

TEST_F(BufferSizeTest, SizeMustBePositiveWhateverTheMask) {
    for (LONG mask : {0, QF_BUFFER_READ, QF_BUFFER_WRITE, 0x30}) {
        for (LONG size : {LONG{0}, LONG{-1}, LONG{INT32_MIN}}) {
            SCOPED_TRACE(testing::Message() << "mask " << mask << " size " << size);
            EXPECT_EQ(io->SetBufferSize(mask, size), E_INVALIDARG);
            ExpectComponentError(TakeThreadError(), "The Buffer's size must be greater than zero.",
                                 1036);
        }
    }
}

TEST_F(BufferSizeTest, MaskWithoutEitherBufferIsRefusedWithoutAnErrorObject) {
    SetMarkerError();
    EXPECT_EQ(io->SetBufferSize(0, 10), E_INVALIDARG);
    EXPECT_EQ(io->SetBufferSize(0x0F, 10), E_INVALIDARG);
    EXPECT_EQ(TakeThreadError().description, kMarkerDescription);
    // Nothing changed: output still leaves in pieces of 1000.
    EXPECT_EQ(Write(Letters(1001), false), S_OK);
    EXPECT_EQ(resource->Writes(), std::vector<std::string>{Letters(1000)});
}

TEST_F(BufferSizeTest, WriteBitResizesTheWriteBufferOnly) {
    resource->SetPendingResponse(Letters(25));
    EXPECT_EQ(io->SetBufferSize(QF_BUFFER_WRITE | 0x100, 10), S_OK);
    EXPECT_EQ(Write(Letters(25), false), S_OK);
    const auto writes = resource->CallsOf(Op::Write);
    ASSERT_EQ(writes.size(), 2u);
    for (const Call& w : writes) {
        EXPECT_EQ(w.bytes.size(), 10u);
        EXPECT_EQ(w.end, VARIANT_FALSE);
    }
    ReadOk();
    for (const Call& r : resource->CallsOf(Op::Read)) EXPECT_EQ(r.count, 1000);
}

TEST_F(BufferSizeTest, ReadBitResizesTheReadBufferOnly) {
    resource->SetPendingResponse(Letters(25));
    EXPECT_EQ(io->SetBufferSize(QF_BUFFER_READ, 10), S_OK);
    EXPECT_EQ(ReadOk(), Letters(25));
    const auto reads = resource->CallsOf(Op::Read);
    ASSERT_EQ(reads.size(), 3u);
    for (const Call& r : reads) EXPECT_EQ(r.count, 10);
    EXPECT_EQ(Write(Letters(25), false), S_OK);
    EXPECT_TRUE(resource->Writes().empty());
}

TEST_F(BufferSizeTest, BothBitsResizeBoth) {
    resource->SetPendingResponse(Letters(25));
    EXPECT_EQ(io->SetBufferSize(0x30, 10), S_OK);
    EXPECT_EQ(ReadOk(), Letters(25));
    EXPECT_EQ(resource->CallsOf(Op::Read).size(), 3u);
    EXPECT_EQ(Write(Letters(25), false), S_OK);
    EXPECT_EQ(resource->Writes().size(), 2u);
}

TEST_F(BufferSizeTest, ResizeSendsPendingOutputAndDiscardsUnreadInput) {
    EXPECT_EQ(Write("pending", false), S_OK);
    ASSERT_EQ(io->SetBufferSize(QF_BUFFER_READ, 4), S_OK);
    resource->QueueReply("abcd", QF_STATUS_MAX_COUNT_READ);
    resource->QueueReply("", QF_STATUS_MAX_COUNT_READ);
    std::string text;
    ASSERT_EQ(Read(text), S_OK);
    resource->SetPendingResponse("rest of the response");
    EXPECT_EQ(io->SetBufferSize(0x30, 8), S_OK);
    EXPECT_FALSE(resource->HasPendingResponse());
    ASSERT_EQ(resource->Writes(), std::vector<std::string>{"pending"});
    EXPECT_EQ(resource->CallsOf(Op::Write)[0].end, VARIANT_FALSE);
}

TEST_F(BufferSizeTest, FailureOfTheReadResizeLeavesTheWriteBufferAlone) {
    ASSERT_EQ(io->SetBufferSize(QF_BUFFER_READ, 4), S_OK);
    resource->QueueReply("abcd", QF_STATUS_MAX_COUNT_READ);
    resource->QueueReply("", QF_STATUS_MAX_COUNT_READ);
    std::string text;
    ASSERT_EQ(Read(text), S_OK);
    resource->FailNext(Op::ReadAsString, kTimeout);
    EXPECT_EQ(Write("pending", false), S_OK);
    EXPECT_EQ(io->SetBufferSize(0x30, 8), kTimeout);
    ExpectResourceError(TakeThreadError(), ScriptedError{});
    EXPECT_TRUE(resource->Writes().empty());
    // Both streams were cleared: the next calls work.
    EXPECT_EQ(io->FlushWrite(VARIANT_TRUE), S_OK);
    EXPECT_EQ(resource->Writes(), std::vector<std::string>{"pending\n"});
}

TEST_F(BufferSizeTest, FailureOfTheWriteResizeReturnsTheResourceError) {
    EXPECT_EQ(Write("pending", false), S_OK);
    resource->FailNext(Op::Write, kTimeout);
    EXPECT_EQ(io->SetBufferSize(QF_BUFFER_WRITE, 8), kTimeout);
    ExpectResourceError(TakeThreadError(), ScriptedError{});
}

TEST_F(BufferSizeTest, NewSizesLastUntilTheNextAttachment) {
    EXPECT_EQ(io->SetBufferSize(0x30, 10), S_OK);
    EXPECT_EQ(Write(Letters(25), false), S_OK);
    EXPECT_EQ(resource->Writes().size(), 2u);
    // The replaced buffer sends its last 5 bytes without END on its way out.
    EXPECT_EQ(io->putref_IO(resource.get()), S_OK);
    ASSERT_EQ(resource->Writes().size(), 3u);
    EXPECT_EQ(resource->Writes()[2], Letters(25).substr(20));
    EXPECT_EQ(resource->CallsOf(Op::Write)[2].end, VARIANT_FALSE);
    resource->ClearCalls();
    EXPECT_EQ(Write(Letters(1000), false), S_OK);
    EXPECT_TRUE(resource->Writes().empty());
    resource->SetPendingResponse(Letters(25));
    ReadOk();
    EXPECT_EQ(resource->CallsOf(Op::Read)[0].count, 1000);
}

}  // namespace
}  // namespace qf::test
