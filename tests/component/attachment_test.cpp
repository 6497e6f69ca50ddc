// The IO and BigEndian properties, and what attaching, detaching and
// destroying the object do with the resource.
#include "tests/component/fixture.h"

namespace qf::test {
namespace {

class AttachmentTest : public AttachedTest {
  protected:
    // What the buffers have to finish on the resource they hold: a response
    // read up to a chunk that says more follows, the rest of it at the device,
    // and output pending.
    void LeaveWorkUnfinished() {
        ASSERT_EQ(io->SetBufferSize(QF_BUFFER_READ, 4), S_OK);
        resource->QueueReply("abcd", QF_STATUS_MAX_COUNT_READ);
        resource->QueueReply("", QF_STATUS_MAX_COUNT_READ);
        std::string text;
        ASSERT_EQ(Read(text), S_OK);
        resource->SetPendingResponse("unread");
        EXPECT_EQ(Write("pending", false), S_OK);
    }
};

TEST_F(AttachmentTest, IOGetReturnsTheHeldResourceWithAReference) {
    MessageResource* held = nullptr;
    const LONG before = resource->References();
    EXPECT_EQ(io->get_IO(&held), S_OK);
    EXPECT_EQ(held, static_cast<MessageResource*>(resource.get()));
    EXPECT_EQ(resource->References(), before + 1);
    held->Release();
}

TEST_F(AttachmentTest, IOGetOfAResourceThatRefusesTheInterfaceIsNullWithSuccess) {
    // The resource was taken as it was handed in; only the get asks.
    resource->RefuseMessageResourceQueries();
    MessageResource* held = reinterpret_cast<MessageResource*>(0x1);
    EXPECT_EQ(io->get_IO(&held), S_OK);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(Write("still works", true), S_OK);
}

TEST_F(AttachmentTest, ObjectAndEachBufferHoldTheirOwnReference) {
    // The test's, the object's and one per buffer.
    EXPECT_EQ(resource->References(), 4);
    EXPECT_EQ(io->putref_IO(nullptr), S_OK);
    EXPECT_EQ(resource->References(), 1);
}

TEST_F(AttachmentTest, DetachingSendsPendingOutputDrainsTheResponseAndDisables) {
    ASSERT_NO_FATAL_FAILURE(LeaveWorkUnfinished());
    EXPECT_EQ(io->putref_IO(nullptr), S_OK);
    ASSERT_EQ(resource->Writes(), std::vector<std::string>{"pending"});
    EXPECT_EQ(resource->CallsOf(Op::Write)[0].end, VARIANT_FALSE);
    EXPECT_FALSE(resource->HasPendingResponse());
    MessageResource* held = reinterpret_cast<MessageResource*>(0x1);
    EXPECT_EQ(io->get_IO(&held), S_OK);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(Write("x", true), E_FAIL);
    ExpectComponentError(TakeThreadError(),
                         "No valid COM I/O resource available, set the IO property to a valid COM "
                         "I/O resource.",
                         1030);
}

TEST_F(AttachmentTest, OldBuffersFinishOnTheOldResourceWhenAnotherIsAttached) {
    auto second = ScriptedResource::Create();
    EXPECT_EQ(Write("for the first", false), S_OK);
    EXPECT_EQ(io->putref_IO(second.get()), S_OK);
    EXPECT_EQ(resource->Writes(), std::vector<std::string>{"for the first"});
    EXPECT_EQ(resource->References(), 1);
    EXPECT_EQ(Write("for the second", true), S_OK);
    EXPECT_EQ(second->Writes(), std::vector<std::string>{"for the second\n"});
    EXPECT_EQ(resource->Writes().size(), 1u);
}

TEST_F(AttachmentTest, DestroyingTheObjectFinishesTheBuffersAndReleasesTheResource) {
    ASSERT_NO_FATAL_FAILURE(LeaveWorkUnfinished());
    resource->ClearCalls();
    io.reset();
    // Output first, then the drain.
    const auto order = resource->Order();
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), Op::GetSendEnd);
    EXPECT_EQ(order.back(), Op::LastStatus);
    EXPECT_EQ(resource->Writes(), std::vector<std::string>{"pending"});
    EXPECT_FALSE(resource->HasPendingResponse());
    EXPECT_EQ(resource->References(), 1);
}

TEST_F(AttachmentTest, BigEndianIsStoredUnchangedAndOutlivesAttachments) {
    EXPECT_EQ(io->put_BigEndian(1), S_OK);
    VARIANT_BOOL value = 0;
    EXPECT_EQ(io->get_BigEndian(&value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(io->putref_IO(nullptr), S_OK);
    EXPECT_EQ(io->put_BigEndian(VARIANT_FALSE), S_OK);
    EXPECT_EQ(io->putref_IO(resource.get()), S_OK);
    EXPECT_EQ(io->get_BigEndian(&value), S_OK);
    EXPECT_EQ(value, VARIANT_FALSE);
}

TEST_F(AttachmentTest, ReattachingTheSameResourceStartsWithEmptyBuffers) {
    EXPECT_EQ(Write("half", false), S_OK);
    EXPECT_EQ(io->putref_IO(resource.get()), S_OK);
    EXPECT_EQ(resource->Writes(), std::vector<std::string>{"half"});
    EXPECT_EQ(resource->References(), 4);
    EXPECT_EQ(Write("whole", true), S_OK);
    EXPECT_EQ(resource->Writes().back(), "whole\n");
}

}  // namespace
}  // namespace qf::test
