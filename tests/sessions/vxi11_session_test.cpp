// The VXI-11 session against a server of the tests' own that answers as the
// script says: the statuses a read's reasons give at every boundary, what a
// read asks for, the pieces and END of writes, the control calls, and every
// error code, silence and refusal, each followed by a session that still
// works or opens again.
#include <gtest/gtest.h>

#include <chrono>

#include "local_portmapper.h"
#include "tests/sessions/session_calls.h"
#include "tests/sessions/vxi11_peer.h"
#include "tests/support/loopback_peer.h"

namespace qf::sessions_test {
namespace {

using acceptance::Bstr;

constexpr long reasonRequestCount = 1, reasonChr = 2, reasonEnd = 4;
const std::string subject = "vxi11://127.0.0.1/inst0: ";

class Vxi11Session : public ::testing::Test {
  protected:
    void SetUp() override {
        QF_NEED_PORTMAPPER();
        peer = std::make_unique<Vxi11Peer>();
        ASSERT_EQ(peer->failure(), "");
    }
    com_ptr<MessageResource> open(const char* options = "timeout=1000") {
        Opened o = tryOpen(peer->address(), options);
        EXPECT_EQ(o.hr, S_OK) << o.error;
        return o.session;
    }
    // The session answers a read again after a failure.
    void expectWorking(MessageResource* session) {
        peer->queueRead({0, reasonEnd, "ok\n"});
        EXPECT_EQ(readOnce(session, 100), ok("ok\n", QF_STATUS_END));
    }

    std::unique_ptr<Vxi11Peer> peer;
};

TEST_F(Vxi11Session, ReadStatusesFollowTheReasonsOfTheLastByteHandedOut) {
    struct Step {
        LONG count;
        ReadResult result;
    };
    struct Case {
        const char* name;
        std::vector<ScriptedRead> replies;
        std::vector<Step> reads;
    };
    const Case cases[] = {
        {"END on the last byte", {{0, reasonEnd, "1.5\n"}}, {{100, ok("1.5\n", QF_STATUS_END)}}},
        {"a reply exactly the read size, with END",
         {{0, reasonEnd, "abcd"}},
         {{4, ok("abcd", QF_STATUS_END)}}},
        {"a reply exactly the read size, request count only: the response goes on",
         {{0, reasonRequestCount, "abcd"}, {0, reasonEnd, "ef"}},
         {{4, ok("abcd", QF_STATUS_MAX_COUNT_READ)}, {4, ok("ef", QF_STATUS_END)}}},
        {"the termination character",
         {{0, reasonChr, "ab\n"}},
         {{100, ok("ab\n", QF_STATUS_TERMINATION_CHAR)}}},
        {"the termination character and END together",
         {{0, reasonChr | reasonEnd, "ab\n"}},
         {{100, ok("ab\n", QF_STATUS_END)}}},
        {"a reply handed out in smaller reads",
         {{0, reasonEnd, "abcdefgh"}},
         {{3, ok("abc", QF_STATUS_MAX_COUNT_READ)},
          {3, ok("def", QF_STATUS_MAX_COUNT_READ)},
          {3, ok("gh", QF_STATUS_END)}}},
        {"an empty reply with END", {{0, reasonEnd, ""}}, {{10, ok("", QF_STATUS_END)}}},
        {"empty replies that end nothing are asked again",
         {{0, 0, ""}, {0, 0, ""}, {0, reasonEnd, "x"}},
         {{10, ok("x", QF_STATUS_END)}}},
        {"a read of nothing asks nothing", {}, {{0, ok("", QF_STATUS_MAX_COUNT_READ)}}},
    };
    com_ptr<MessageResource> session = open();
    ASSERT_TRUE(session);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const ScriptedRead& r : c.replies) peer->queueRead(r);
        for (const Step& s : c.reads) EXPECT_EQ(readOnce(session.get(), s.count), s.result);
    }
}

TEST_F(Vxi11Session, AReadAsksForAtLeastItsCountWithTheTerminationCharacterWhenEnabled) {
    struct Case {
        const char* options;
        LONG count;
        long termFlag;
        char termChar;
    };
    const Case cases[] = {
        {"timeout=1000", 10, 0, '\n'},  // off unless asked for: END ends every response
        {"timeout=1000&termchar-enabled=1", 10, 0x80, '\n'},
        {"timeout=1000&termchar=13&termchar-enabled=1", 5000000, 0x80, '\r'},
        {"timeout=1000&termchar-enabled=0", 10, 0, '\n'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        com_ptr<MessageResource> session = open(c.options);
        ASSERT_TRUE(session);
        peer->queueRead({0, reasonEnd, "1\n"});
        EXPECT_EQ(readOnce(session.get(), c.count), ok("1\n", QF_STATUS_END));
        const ReadRequest asked = peer->readRequests().back();
        EXPECT_GE(asked.requestSize, static_cast<u_long>(c.count));
        EXPECT_EQ(asked.flags & 0x80, c.termFlag);
        if (c.termFlag) {
            EXPECT_EQ(asked.termChar, c.termChar);
        }
    }
}

TEST_F(Vxi11Session, AResponseEndingInsideABlocksDataIsReportedAsABrokenBlock) {
    com_ptr<MessageResource> session = open();
    ASSERT_TRUE(session);
    com_ptr<FormattedIO> io = acceptance::Create();
    ASSERT_EQ(io->putref_IO(session.get()), S_OK);
    // A termination character inside the data is data; END is the end.
    peer->queueRead({0, reasonChr, "#16a\n"});
    peer->queueRead({0, reasonEnd, "bcd\n"});
    unique_variant block;
    ASSERT_EQ(io->ReadIEEEBlock(NumberType_UI1, VARIANT_TRUE, VARIANT_TRUE, block.get()), S_OK)
        << TakeThreadError().description;
    LONG upper = -1;
    SafeArrayGetUBound(block.parray, 1, &upper);
    EXPECT_EQ(upper, 5);
    peer->queueRead({0, reasonEnd, "#16ab"});
    unique_variant cut;
    EXPECT_EQ(io->ReadIEEEBlock(NumberType_UI1, VARIANT_TRUE, VARIANT_TRUE, cut.get()),
              static_cast<HRESULT>(0x80040041));
    EXPECT_EQ(TakeThreadError().description, "The Binary Block could not be parsed.");
    expectWorking(session.get());
}

TEST_F(Vxi11Session, WritesGoInPiecesWithEndOnTheLast) {
    const std::string x40(40, 'x'), x25(25, 'y');
    struct Case {
        const char* name;
        const char* options;
        u_long maxRecvSize, writeLimit;
        std::string bytes;
        std::vector<ReceivedWrite> received;
    };
    const Case cases[] = {
        {"one piece", "timeout=1000", 1024, ~0ul, "*IDN?\n", {{"*IDN?\n", true}}},
        {"pieces of the link's largest write",
         "timeout=1000",
         16,
         ~0ul,
         x40,
         {{x40.substr(0, 16), false}, {x40.substr(16, 16), false}, {x40.substr(32), true}}},
        {"END off",
         "timeout=1000&send-end=0",
         16,
         ~0ul,
         x40,
         {{x40.substr(0, 16), false}, {x40.substr(16, 16), false}, {x40.substr(32), false}}},
        {"a device taking part of each piece is sent the rest",
         "timeout=1000",
         1024,
         10,
         x25,
         {{x25.substr(0, 10), false}, {x25.substr(10, 10), false}, {x25.substr(20), true}}},
        {"nothing, with END", "timeout=1000", 1024, ~0ul, "", {{"", true}}},
        {"nothing, without END: no call", "timeout=1000&send-end=0", 1024, ~0ul, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer.reset();  // a fresh record of writes
        peer = std::make_unique<Vxi11Peer>();
        ASSERT_EQ(peer->failure(), "");
        peer->setMaxRecvSize(c.maxRecvSize);
        peer->setWriteLimit(c.writeLimit);
        com_ptr<MessageResource> session = open(c.options);
        ASSERT_TRUE(session);
        EXPECT_EQ(writeBytes(session.get(), c.bytes), S_OK);
        EXPECT_EQ(peer->writes(), c.received);
    }
}

TEST_F(Vxi11Session, TheComponentsWritePiecesGoWithoutEndAndItsMessageEndWithIt) {
    peer->setMaxRecvSize(1024);
    com_ptr<MessageResource> session = open();
    ASSERT_TRUE(session);
    com_ptr<FormattedIO> io = acceptance::Create();
    ASSERT_EQ(io->putref_IO(session.get()), S_OK);
    ASSERT_EQ(io->SetBufferSize(QF_BUFFER_WRITE, 16), S_OK);
    const std::string x40(40, 'x');
    unique_bstr text = Bstr(x40), part = Bstr("VOLT ");
    ASSERT_EQ(io->WriteString(text.get(), VARIANT_TRUE), S_OK);
    ASSERT_EQ(io->WriteString(part.get(), VARIANT_FALSE), S_OK);
    ASSERT_EQ(io->FlushWrite(VARIANT_FALSE), S_OK);
    const std::vector<ReceivedWrite> expected{{x40.substr(0, 16), false},
                                              {x40.substr(16, 16), false},
                                              {x40.substr(32) + "\n", true},
                                              {"VOLT ", false}};
    EXPECT_EQ(peer->writes(), expected);
}

TEST_F(Vxi11Session, ClearStatusByteAndTriggerAreCallsOfTheirOwn) {
    com_ptr<MessageResource> session = open();
    ASSERT_TRUE(session);
    com_ptr<SessionControl> control = sessionControl(session);
    peer->queueRead({0, reasonEnd, "abcdef"});
    EXPECT_EQ(readOnce(session.get(), 2), ok("ab", QF_STATUS_MAX_COUNT_READ));
    EXPECT_EQ(control->Clear(), S_OK);  // the rest of the reply goes too
    SHORT stb = 0;
    EXPECT_EQ(control->ReadStatusByte(&stb), S_OK);
    EXPECT_EQ(stb, 0x50);
    EXPECT_EQ(control->Trigger(), S_OK);
    expectWorking(session.get());
    const std::vector<u_long> calls = peer->calls();
    const std::vector<u_long> expected{create_link,    device_read,    device_clear,
                                       device_readstb, device_trigger, device_read};
    EXPECT_EQ(calls, expected);
    control.reset();
    session.reset();
    EXPECT_EQ(peer->calls().back(), static_cast<u_long>(destroy_link));
}

TEST_F(Vxi11Session, ErrorCodesEachGiveTheirOwnFailureAndTheSessionGoesOn) {
    struct Case {
        u_long procedure;
        long code;
        HRESULT hr;
        std::string description;
    };
    const std::string answered = subject + "the instrument answered ";
    const Case cases[] = {
        {device_write, 11, QF_E_SESSION_IO,
         answered + "device_write with error 11: device locked by another link"},
        {device_read, 4, QF_E_SESSION_IO,
         answered + "device_read with error 4: invalid link identifier (the link is gone: open the "
                    "session again)"},
        {device_read, 15, QF_E_SESSION_TIMEOUT,
         subject + "timed out after 1000 ms waiting for a reply"},
        {device_write, 15, QF_E_SESSION_TIMEOUT, subject + "timed out after 1000 ms sending"},
        {device_read, 17, QF_E_SESSION_IO, answered + "device_read with error 17: I/O error"},
        {device_read, 23, QF_E_SESSION_IO,
         answered + "device_read with error 23: abort (the operation was aborted)"},
        {device_read, 99, QF_E_SESSION_IO,
         answered + "device_read with error 99, which the protocol does not define"},
        {device_clear, 8, QF_E_SESSION_IO,
         answered + "device_clear with error 8: operation not supported"},
        {device_readstb, 11, QF_E_SESSION_IO,
         answered + "device_readstb with error 11: device locked by another link"},
        {device_trigger, 5, QF_E_SESSION_IO,
         answered + "device_trigger with error 5: parameter error"},
    };
    com_ptr<MessageResource> session = open();
    ASSERT_TRUE(session);
    com_ptr<SessionControl> control = sessionControl(session);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        peer->failNext(c.procedure, c.code);
        HRESULT hr = E_FAIL;
        SHORT stb = 0;
        switch (c.procedure) {
            case device_write:
                hr = writeBytes(session.get(), "*RST\n");
                break;
            case device_read:
                hr = session->Read(100, unique_safearray().put());
                break;
            case device_clear:
                hr = control->Clear();
                break;
            case device_readstb:
                hr = control->ReadStatusByte(&stb);
                break;
            default:
                hr = control->Trigger();
                break;
        }
        EXPECT_EQ(hr, c.hr);
        const auto error = TakeThreadError();
        EXPECT_EQ(error.description, c.description);
        EXPECT_EQ(error.source, "Quillform.Sessions");
        expectWorking(session.get());
    }
}

TEST_F(Vxi11Session, ADeviceThatRefusesTheLinkIsNotFoundAndOpensLater) {
    struct Case {
        long code;
        std::string description;
    };
    const Case cases[] = {
        {21, subject + "cannot open the device: invalid address (no such device)"},
        {3, subject + "cannot open the device: device not accessible"},
        {9, subject + "the instrument answered create_link with error 9: out of resources"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        peer->failNext(create_link, c.code);
        Opened o = tryOpen(peer->address(), "timeout=1000");
        EXPECT_EQ(o.hr, c.code == 9 ? QF_E_SESSION_IO : QF_E_SESSION_NOT_FOUND);
        EXPECT_EQ(o.error, c.description);
        com_ptr<MessageResource> session = open();
        ASSERT_TRUE(session);
        expectWorking(session.get());
    }
}

TEST_F(Vxi11Session, AReplyThatNeverComesTimesOutAndTheSessionGoesOn) {
    com_ptr<MessageResource> session = open("timeout=200");
    ASSERT_TRUE(session);
    peer->silenceNext(device_read);
    const auto start = std::chrono::steady_clock::now();
    const ReadResult r = readOnce(session.get(), 100);
    EXPECT_EQ(r.hr, QF_E_SESSION_TIMEOUT);
    EXPECT_EQ(r.error,
              subject + "timed out after 200 ms waiting for the instrument to answer device_read");
    // The device's own limit, then a margin for its answer to travel.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    expectWorking(session.get());
    session.reset();
    session = open();
    ASSERT_TRUE(session);
    expectWorking(session.get());
}

TEST_F(Vxi11Session, AClosedConnectionIsReportedAndTheSessionOpensAgain) {
    com_ptr<MessageResource> session = open();
    ASSERT_TRUE(session);
    peer.reset();  // unregistered and gone
    const ReadResult r = readOnce(session.get(), 100);
    EXPECT_EQ(r.hr, QF_E_SESSION_CLOSED);
    EXPECT_EQ(r.error.rfind(subject + "the instrument closed the connection during device_read", 0),
              0u)
        << r.error;
    peer = std::make_unique<Vxi11Peer>();
    session = open();
    ASSERT_TRUE(session);
    expectWorking(session.get());
}

TEST(Vxi11Opening, WithoutAServerItIsNotFoundInWords) {
    QF_NEED_PORTMAPPER();
    struct Case {
        const char* name;
        std::string address;
        std::string description;  // how it begins: the resolver's words follow an unknown host
    };
    const Case cases[] = {
        {"no registration", "vxi11://127.0.0.1/inst0",
         subject + "no VXI-11 server found: the portmapper of \"127.0.0.1\" has no VXI-11 core "
                   "channel registered"},
        {"unknown host", "vxi11://scope.invalid/inst0",
         "vxi11://scope.invalid/inst0: unknown host \"scope.invalid\" ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opened o = tryOpen(c.address, "timeout=2000");
        EXPECT_EQ(o.hr, QF_E_SESSION_NOT_FOUND);
        EXPECT_EQ(o.error.substr(0, c.description.size()), c.description);
    }
}

TEST(Vxi11Opening, ARegistrationWhoseServerIsGoneIsAConnectionRefused) {
    QF_NEED_PORTMAPPER();
    ASSERT_TRUE(rpc::registerPort(DEVICE_CORE, DEVICE_CORE_VERSION, test::freePort()));
    Opened o = tryOpen("vxi11://127.0.0.1/inst0", "timeout=2000");
    rpc::unregisterPort(DEVICE_CORE, DEVICE_CORE_VERSION);
    EXPECT_EQ(o.hr, QF_E_SESSION_NOT_FOUND);
    EXPECT_EQ(
        o.error.rfind(subject + "no VXI-11 server found: the core channel that the portmapper of "
                                "\"127.0.0.1\" names refuses connections (127.0.0.1 port ",
                      0),
        0u)
        << o.error;
}

}  // namespace
}  // namespace qf::sessions_test
