// The message stream buffer against a scripted resource: how output leaves,
// how responses end, what a discard drains, and what a failure leaves behind.
#include <gtest/gtest.h>

#include <string>

#include "errors/error_info.h"
#include "errors/messages.h"
#include "tests/support/com_client.h"
#include "tests/transport/buffer_fixture.h"

namespace qf::test {
namespace {

using qf::test::Call;
using qf::test::Op;
using qf::test::ScriptedError;
using qf::test::ScriptedResource;

constexpr int kEof = std::char_traits<char>::eof();

class BufferTest : public qf::test::BufferFixture {
  protected:
    static void Put(MessageStreamBuffer& b, const std::string& s) {
        ASSERT_EQ(b.sputn(s.data(), static_cast<std::streamsize>(s.size())),
                  static_cast<std::streamsize>(s.size()));
    }
    // Characters up to the next end-of-file.
    static std::string ReadToEof(MessageStreamBuffer& b) {
        std::string s;
        for (int c = b.sbumpc(); c != kEof; c = b.sbumpc()) s.push_back(static_cast<char>(c));
        return s;
    }
    std::vector<Op> Order() const { return resource->Order(); }
};

std::string Bytes(std::size_t n, char first = 'a') {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(first + i % 26));
    return s;
}

TEST_F(BufferTest, SendWithEndOnEmptyBufferRaises115WithoutTouchingTheResource) {
    auto buffer = MakeBuffer();
    try {
        buffer->sendWithEnd();
        FAIL() << "no failure";
    } catch (const loc_com_error& e) {
        EXPECT_EQ(e.hresult(), E_FAIL);
        EXPECT_STREQ(e.what(), "An attempt was made to send an END signal on an empty buffer.");
    }
    EXPECT_TRUE(resource->Calls().empty());
    ASSERT_NE(buffer->storedError(), nullptr);
    ErrorFields stored = readErrorInfo(buffer->storedError()->error_info());
    EXPECT_EQ(stored.helpContext, 1033u);
    EXPECT_EQ(qf::test::Narrow(stored.description.get()),
              "An attempt was made to send an END signal on an empty buffer.");
}

TEST_F(BufferTest, SendWithEndAppendsOneLineFeedUnlessThereIsOne) {
    struct Case {
        std::string pending;
        std::string sent;
    } cases[] = {
        {"abcde", "abcde\n"},
        {"abcd\n", "abcd\n"},
        {"\n", "\n"},
        {"ab\n\r", "ab\n\r\n"},
        {std::string("a\0b", 3), std::string("a\0b\n", 4)},
    };
    for (const Case& c : cases) {
        resource->ClearCalls();
        auto buffer = MakeBuffer();
        Put(*buffer, c.pending);
        buffer->sendWithEnd();
        // END is left to the resource: sendWithEnd calls Write alone.
        ASSERT_EQ(Order(), std::vector<Op>{Op::Write}) << c.pending;
        const Call write = resource->Calls()[0];
        EXPECT_EQ(write.bytes, c.sent);
        EXPECT_EQ(write.count, static_cast<LONG>(c.sent.size()));
        EXPECT_EQ(write.end, VARIANT_TRUE);
    }
}

TEST_F(BufferTest, FullAreasLeaveWithoutEndAndTheRestWithTheEnd) {
    struct Case {
        std::size_t length;
        std::vector<std::size_t> writes;
    } cases[] = {{1000, {1001}}, {1001, {1000, 2}}, {2000, {1000, 1001}}, {2001, {1000, 1000, 2}}};
    for (const Case& c : cases) {
        resource->ClearCalls();
        auto buffer = MakeBuffer();
        const std::string message = Bytes(c.length);
        Put(*buffer, message);
        buffer->sendWithEnd();
        const auto writes = resource->CallsOf(Op::Write);
        ASSERT_EQ(writes.size(), c.writes.size()) << c.length;
        std::string joined;
        for (std::size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(writes[i].bytes.size(), c.writes[i]);
            // Every piece but the last goes with END switched off.
            EXPECT_EQ(writes[i].end, i + 1 < writes.size() ? VARIANT_FALSE : VARIANT_TRUE);
            joined += writes[i].bytes;
        }
        EXPECT_EQ(joined, message + "\n");
        EXPECT_EQ(resource->SendEnd(), VARIANT_TRUE);
    }
}

TEST_F(BufferTest, SendWithoutEndSwitchesEndOffForOneWriteOnly) {
    auto buffer = MakeBuffer();
    Put(*buffer, "ABC");
    buffer->sendWithoutEnd();
    EXPECT_EQ(Order(),
              (std::vector<Op>{Op::GetSendEnd, Op::PutSendEnd, Op::Write, Op::PutSendEnd}));
    const auto calls = resource->Calls();
    EXPECT_EQ(calls[1].end, VARIANT_FALSE);
    EXPECT_EQ(calls[2].bytes, "ABC");
    EXPECT_EQ(calls[2].end, VARIANT_FALSE);
    EXPECT_EQ(calls[3].end, VARIANT_TRUE);
}

TEST_F(BufferTest, SendWithoutEndWithNothingPendingCallsNothing) {
    auto buffer = MakeBuffer();
    buffer->sendWithoutEnd();
    EXPECT_TRUE(resource->Calls().empty());
}

TEST_F(BufferTest, SendWithoutEndWithEndAlreadyOffPutsNothing) {
    resource->SetSendEnd(VARIANT_FALSE);
    auto buffer = MakeBuffer();
    Put(*buffer, "ABC");
    buffer->sendWithoutEnd();
    EXPECT_EQ(Order(), (std::vector<Op>{Op::GetSendEnd, Op::Write}));
    EXPECT_EQ(resource->SendEnd(), VARIANT_FALSE);
}

TEST_F(BufferTest, AnyNonZeroEndSettingIsSwitchedOffAndPutBackAsItWas) {
    resource->SetSendEnd(1);
    auto buffer = MakeBuffer();
    Put(*buffer, "ABC");
    buffer->sendWithoutEnd();
    const auto puts = resource->CallsOf(Op::PutSendEnd);
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(puts[0].end, VARIANT_FALSE);
    EXPECT_EQ(resource->CallsOf(Op::Write)[0].end, VARIANT_FALSE);
    EXPECT_EQ(puts[1].end, 1);
}

TEST_F(BufferTest, FailedWriteWithoutEndRestoresEndEmptiesTheAreaAndKeepsTheFailure) {
    ScriptedError scripted;
    scripted.description = u"bus error";
    scripted.helpContext = 77;
    resource->FailNext(Op::Write, _HRESULT_TYPEDEF_(0xBFFF0011), scripted);
    auto buffer = MakeBuffer();
    Put(*buffer, "ABC");
    try {
        buffer->sendWithoutEnd();
        FAIL() << "no failure";
    } catch (const loc_com_error& e) {
        EXPECT_EQ(e.hresult(), _HRESULT_TYPEDEF_(0xBFFF0011));
    }
    EXPECT_EQ(Order(),
              (std::vector<Op>{Op::GetSendEnd, Op::PutSendEnd, Op::Write, Op::PutSendEnd}));
    EXPECT_EQ(resource->SendEnd(), VARIANT_TRUE);
    ASSERT_NE(buffer->storedError(), nullptr);
    EXPECT_EQ(buffer->storedError()->hresult(), _HRESULT_TYPEDEF_(0xBFFF0011));
    ErrorFields stored = readErrorInfo(buffer->storedError()->error_info());
    EXPECT_EQ(qf::test::Narrow(stored.description.get()), "bus error");
    EXPECT_EQ(stored.helpContext, 77u);
    EXPECT_EQ(qf::test::Narrow(stored.source.get()), "ScriptedResource");
    EXPECT_TRUE(IsEqualGUID(stored.iid, IID_MessageResource));
    // The pending output is gone: nothing more is sent.
    resource->ClearCalls();
    buffer->sendWithoutEnd();
    EXPECT_TRUE(resource->Calls().empty());
}

TEST_F(BufferTest, ResourceFailureWithoutErrorObjectBecomesTheInternalError) {
    qf::test::TakeThreadError();
    resource->FailNext(Op::Write, E_ACCESSDENIED, std::nullopt);
    auto buffer = MakeBuffer();
    Put(*buffer, "ABC");
    try {
        buffer->sendWithEnd();
        FAIL() << "no failure";
    } catch (const loc_com_error& e) {
        EXPECT_EQ(e.hresult(), E_UNEXPECTED);
        EXPECT_STREQ(e.what(), "An internal error occurred.  Please contact your I/O vendor.");
    }
    ErrorFields stored = readErrorInfo(buffer->storedError()->error_info());
    EXPECT_EQ(stored.helpContext, 1011u);
}

TEST_F(BufferTest, EmptyReadGivesEndOfFileAndTheNextReadAsksAgain) {
    resource->QueueReply("", qf::test::Reply{}.status);
    resource->QueueReply("OK\n");
    auto buffer = MakeBuffer();
    EXPECT_EQ(buffer->sgetc(), kEof);
    EXPECT_EQ(ReadToEof(*buffer), "OK\n");
    EXPECT_EQ(resource->CallsOf(Op::Read).size(), 2u);
}

TEST_F(BufferTest, LongResponseArrivesInRefillsAndEndsOnce) {
    const std::string response = Bytes(2500);
    resource->QueueReplies({{response.substr(0, 1000), QF_STATUS_MAX_COUNT_READ},
                            {response.substr(1000, 1000), QF_STATUS_MAX_COUNT_READ},
                            {response.substr(2000), QF_STATUS_END}});
    resource->QueueReply("next\n");
    auto buffer = MakeBuffer();
    EXPECT_EQ(ReadToEof(*buffer), response);
    EXPECT_EQ(Order(), (std::vector<Op>{Op::Read, Op::LastStatus, Op::Read, Op::LastStatus,
                                        Op::Read, Op::LastStatus}));
    for (const Call& read : resource->CallsOf(Op::Read)) EXPECT_EQ(read.count, 1000);
    // The end-of-file came once; the next read starts the next response.
    EXPECT_EQ(ReadToEof(*buffer), "next\n");
    EXPECT_EQ(resource->CallsOf(Op::Read).size(), 4u);
}

TEST_F(BufferTest, TerminationCharacterStatusEndsTheResponse) {
    resource->QueueReply("12\n", QF_STATUS_TERMINATION_CHAR);
    auto buffer = MakeBuffer();
    EXPECT_EQ(ReadToEof(*buffer), "12\n");
    EXPECT_EQ(resource->CallsOf(Op::Read).size(), 1u);
}

TEST_F(BufferTest, OtherStatusesMeanTheResponseGoesOn) {
    resource->QueueReplies({{"ab", 0x3FFF0000}, {"cd", QF_STATUS_END}});
    auto buffer = MakeBuffer();
    EXPECT_EQ(ReadToEof(*buffer), "abcd");
}

TEST_F(BufferTest, DiscardDrainsAnUnfinishedResponseInChunksOf1000) {
    resource->QueueReplies({{Bytes(1000), QF_STATUS_MAX_COUNT_READ},
                            {Bytes(1000), QF_STATUS_MAX_COUNT_READ},
                            {Bytes(500), QF_STATUS_END}});
    auto buffer = MakeBuffer(10);
    for (int i = 0; i < 10; ++i) buffer->sbumpc();
    resource->ClearCalls();
    buffer->discardInput();
    EXPECT_EQ(Order(), (std::vector<Op>{Op::ReadAsString, Op::LastStatus, Op::ReadAsString,
                                        Op::LastStatus}));
    // The drain's count is 1000 whatever the read size.
    for (const Call& c : resource->CallsOf(Op::ReadAsString)) EXPECT_EQ(c.count, 1000);
}

TEST_F(BufferTest, DiscardOnIdleOrCompleteResponseCallsNothing) {
    auto idle = MakeBuffer();
    idle->discardInput();
    EXPECT_TRUE(resource->Calls().empty());

    resource->QueueReply("1,2,3\n");
    auto complete = MakeBuffer();
    complete->sbumpc();
    resource->ClearCalls();
    complete->discardInput();
    EXPECT_TRUE(resource->Calls().empty());
    // The rest of that response is gone; the next read asks the resource.
    resource->QueueReply("4\n");
    EXPECT_EQ(ReadToEof(*complete), "4\n");
}

TEST_F(BufferTest, PutBackAfterEndOfFileIsReadAgainWithoutARead) {
    resource->QueueReply("AB");
    auto buffer = MakeBuffer();
    EXPECT_EQ(ReadToEof(*buffer), "AB");
    EXPECT_EQ(buffer->sputbackc('Z'), 'Z');
    EXPECT_EQ(buffer->sputbackc('Y'), 'Y');
    EXPECT_EQ(ReadToEof(*buffer), "YZ");
    EXPECT_EQ(resource->CallsOf(Op::Read).size(), 1u);
}

TEST_F(BufferTest, PutBackOfAnotherCharacterThanTheOneReadIsRefused) {
    resource->QueueReply("AB");
    auto buffer = MakeBuffer();
    EXPECT_EQ(buffer->sbumpc(), 'A');
    EXPECT_EQ(buffer->sputbackc('X'), kEof);
    EXPECT_EQ(buffer->sputbackc('A'), 'A');
    EXPECT_EQ(ReadToEof(*buffer), "AB");
}

TEST_F(BufferTest, PutBackInFrontOfAFullChunkGrowsTheArea) {
    resource->QueueReplies({{"abcd", QF_STATUS_MAX_COUNT_READ}, {"efgh", QF_STATUS_END}});
    auto buffer = MakeBuffer(4);
    std::string taken;
    for (int i = 0; i < 5; ++i) taken.push_back(static_cast<char>(buffer->sbumpc()));
    EXPECT_EQ(taken, "abcde");
    // Across the refill boundary: in front of the current chunk.
    EXPECT_EQ(buffer->sputbackc('e'), 'e');
    EXPECT_EQ(buffer->sputbackc('d'), 'd');
    EXPECT_EQ(buffer->sputbackc('c'), 'c');
    EXPECT_EQ(ReadToEof(*buffer), "cdefgh");
    EXPECT_EQ(resource->CallsOf(Op::Read).size(), 2u);
}

TEST_F(BufferTest, RunPutBackAfterEndOfFileIsAResponseOfItsOwn) {
    resource->QueueReply("AB");
    resource->QueueReply("next");
    auto buffer = MakeBuffer(4);
    EXPECT_EQ(ReadToEof(*buffer), "AB");
    const std::string run = Bytes(100000);
    buffer->putBack(run.data(), run.size());
    EXPECT_EQ(ReadToEof(*buffer), run);
    EXPECT_EQ(resource->CallsOf(Op::Read).size(), 1u);
    EXPECT_EQ(ReadToEof(*buffer), "next");
}

TEST_F(BufferTest, RunPutBackGoesInFrontOfWhatIsUnreadAndKeepsItsEnd) {
    // An unfinished response: its end is still to be read from the device.
    resource->QueueReplies({{"abcd", QF_STATUS_MAX_COUNT_READ}, {"ef", QF_STATUS_END}});
    auto unfinished = MakeBuffer(4);
    EXPECT_EQ(unfinished->sgetc(), 'a');
    unfinished->putBack("XY", 2);
    EXPECT_EQ(ReadToEof(*unfinished), "XYabcdef");
    EXPECT_EQ(resource->CallsOf(Op::Read).size(), 2u);
    // A complete response, part read: its end comes after the unread rest.
    resource->QueueReply("abcdef");
    resource->QueueReply("next");
    auto complete = MakeBuffer();
    for (int i = 0; i < 3; ++i) complete->sbumpc();
    complete->putBack("XY", 2);
    EXPECT_EQ(ReadToEof(*complete), "XYdef");
    EXPECT_EQ(ReadToEof(*complete), "next");
}

TEST_F(BufferTest, FailedRefillEmptiesTheAreaAndKeepsTheResourceError) {
    ScriptedError scripted;
    scripted.description = u"Timeout expired before operation completed.";
    resource->QueueReply("abcd", QF_STATUS_MAX_COUNT_READ);
    resource->FailNext(Op::Read, qf::test::kTimeout, scripted, 1);
    auto buffer = MakeBuffer(4);
    for (int i = 0; i < 4; ++i) buffer->sbumpc();
    EXPECT_THROW(buffer->sgetc(), loc_com_error);
    ASSERT_NE(buffer->storedError(), nullptr);
    EXPECT_EQ(buffer->storedError()->hresult(), qf::test::kTimeout);
    // Idle now: the discard calls nothing, the next read calls Read again.
    resource->ClearCalls();
    buffer->discardInput();
    EXPECT_TRUE(resource->Calls().empty());
    resource->QueueReply("ok");
    EXPECT_EQ(ReadToEof(*buffer), "ok");
}

TEST_F(BufferTest, FailedDrainIsKeptAndLeavesTheBufferIdle) {
    resource->QueueReply("abcd", QF_STATUS_MAX_COUNT_READ);
    resource->FailNext(Op::ReadAsString, qf::test::kTimeout);
    auto buffer = MakeBuffer(4);
    buffer->sbumpc();
    EXPECT_THROW(buffer->discardInput(), loc_com_error);
    EXPECT_EQ(buffer->storedError()->hresult(), qf::test::kTimeout);
    resource->ClearCalls();
    buffer->discardInput();
    EXPECT_TRUE(resource->Calls().empty());
}

TEST_F(BufferTest, ResizingToTheSameSizeStillSendsAndDiscards) {
    auto writer = MakeBuffer();
    Put(*writer, "pending");
    writer->setWriteSize(1000);
    ASSERT_EQ(resource->Writes(), std::vector<std::string>{"pending"});
    EXPECT_EQ(resource->CallsOf(Op::Write)[0].end, VARIANT_FALSE);

    resource->QueueReplies({{"abcd", QF_STATUS_MAX_COUNT_READ}, {"rest", QF_STATUS_END}});
    auto reader = MakeBuffer(4);
    reader->sbumpc();
    reader->setReadSize(4);
    EXPECT_EQ(resource->CallsOf(Op::ReadAsString).size(), 1u);
    resource->QueueReply("new");
    EXPECT_EQ(ReadToEof(*reader), "new");
}

TEST_F(BufferTest, NewWriteSizeCutsTheNextPieces) {
    auto buffer = MakeBuffer();
    buffer->setWriteSize(10);
    EXPECT_EQ(buffer->writeSize(), 10);
    Put(*buffer, Bytes(25));
    EXPECT_EQ(resource->Writes(), (std::vector<std::string>{Bytes(10), Bytes(20).substr(10)}));
}

TEST_F(BufferTest, OversizedReplyIsKeptWhole) {
    resource->QueueReply("0123456789");
    auto buffer = MakeBuffer(4);
    EXPECT_EQ(ReadToEof(*buffer), "0123456789");
}

TEST_F(BufferTest, DestructionSendsPendingOutputWithoutEndAndDrainsTheResponse) {
    resource->QueueReply("abcd", QF_STATUS_MAX_COUNT_READ);
    resource->SetPendingResponse("rest of it");
    {
        auto buffer = MakeBuffer(4);
        Put(*buffer, "left over");
        buffer->sbumpc();
    }
    const auto writes = resource->CallsOf(Op::Write);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].bytes, "left over");
    EXPECT_EQ(writes[0].end, VARIANT_FALSE);
    EXPECT_FALSE(resource->HasPendingResponse());
    EXPECT_EQ(resource->References(), 1);
}

TEST_F(BufferTest, DestructionDropsFailures) {
    resource->FailNext(Op::Write, qf::test::kTimeout);
    {
        auto buffer = MakeBuffer();
        Put(*buffer, "x");
    }
    EXPECT_EQ(resource->CallsOf(Op::Write).size(), 1u);
}

}  // namespace
}  // namespace qf::test
