// The raw socket session against peers on loopback: statuses at every read
// boundary, the bytes and termination character of writes, and each fault
// with its own message and HRESULT.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "tests/sessions/session_calls.h"
#include "tests/support/loopback_peer.h"

namespace qf::sessions_test {
namespace {

using test::LoopbackPeer;
using test::receiveUntil;
using test::sendText;

constexpr LONG termCharStatus = QF_STATUS_TERMINATION_CHAR;
constexpr LONG maxCountStatus = QF_STATUS_MAX_COUNT_READ;

struct ReadCase {
    const char* name;
    std::string peerSends;
    const char* options;
    std::vector<std::pair<LONG, ReadResult>> reads;  // count asked, result expected
};

TEST(RawSocket, ReadsEndOnTheTerminationCharacterOrAtTheCount) {
    const ReadCase cases[] = {
        {"a line shorter than the count", "abc\n", nullptr, {{10, ok("abc\n", termCharStatus)}}},
        {"a line exactly the count", "abc\n", nullptr, {{4, ok("abc\n", termCharStatus)}}},
        {"the count reached before the line ends",
         "abcdef\n",
         nullptr,
         {{3, ok("abc", maxCountStatus)},
          {3, ok("def", maxCountStatus)},
          {3, ok("\n", termCharStatus)}}},
        {"two lines in one packet",
         "a\nbc\n",
         nullptr,
         {{10, ok("a\n", termCharStatus)}, {10, ok("bc\n", termCharStatus)}}},
        {"a termination character of our choosing",
         "ab\rcd\n",
         "termchar=13",
         {{10, ok("ab\r", termCharStatus)}, {3, ok("cd\n", maxCountStatus)}}},
        {"the termination character off",
         "ab\ncd",
         "termchar-enabled=0",
         {{5, ok("ab\ncd", maxCountStatus)}}},
        // Room is made for what arrives, not for the count asked.
        {"a read of the largest count",
         "abc\n",
         nullptr,
         {{0x7FFFFFFF, ok("abc\n", termCharStatus)}}},
        {"a read of nothing",
         "x\n",
         nullptr,
         {{0, ok("", maxCountStatus)}, {5, ok("x\n", termCharStatus)}}},
        {"a NUL and bytes above 127",
         std::string("\0\xff\x80\n", 4),
         nullptr,
         {{9, ok(std::string("\0\xff\x80\n", 4), termCharStatus)}}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPeer peer([&](int fd) {
            sendText(fd, c.peerSends);
            receiveUntil(fd, "never", 3000);  // stays until the session closes
        });
        const Opened o = tryOpen(peer.address(), c.options);
        ASSERT_EQ(o.hr, S_OK) << o.error;
        for (const auto& [count, expected] : c.reads)
            EXPECT_EQ(readOnce(o.session.get(), count), expected);
    }
}

TEST(RawSocket, AResponseArrivingInPiecesIsGatheredUntilItsEnd) {
    LoopbackPeer peer([](int fd) {
        for (const char* piece : {"1.5,", "2.5", ",3.5\n"}) {
            sendText(fd, piece);
            ::usleep(30000);
        }
        receiveUntil(fd, "never", 3000);
    });
    const Opened o = tryOpen(peer.address());
    ASSERT_EQ(o.hr, S_OK) << o.error;
    EXPECT_EQ(readOnce(o.session.get(), 1000), ok("1.5,2.5,3.5\n", termCharStatus));
}

struct WriteCase {
    const char* name;
    bool end;
    std::string written;
    std::string onTheWire;
};

TEST(RawSocket, WritesSendTheBytesAndTheTerminationCharacterWithEnd) {
    const WriteCase cases[] = {
        {"END on: the line feed is appended", true, "*IDN?", "*IDN?\n"},
        {"END on: a message ending in it is sent as it is", true, "*IDN?\n", "*IDN?\n"},
        {"END off: the bytes alone", false, "WAV:DATA ", "WAV:DATA "},
        {"END off: even a line feed inside", false, "#13a\nb", "#13a\nb"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string received;
        {
            LoopbackPeer peer([&](int fd) { received = receiveUntil(fd, "never", 300); });
            const Opened o = tryOpen(peer.address());
            ASSERT_EQ(o.hr, S_OK) << o.error;
            ASSERT_EQ(o.session->put_SendEndEnabled(c.end ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
            EXPECT_EQ(writeBytes(o.session.get(), c.written), S_OK);
        }
        EXPECT_EQ(received, c.onTheWire);
    }
}

TEST(RawSocket, AWriteWithACountBeyondItsArrayIsRefused) {
    LoopbackPeer peer([](int fd) { receiveUntil(fd, "never", 500); });
    const Opened o = tryOpen(peer.address());
    ASSERT_EQ(o.hr, S_OK) << o.error;
    unique_safearray array(SafeArrayCreateVector(VT_UI1, 0, 3));
    SAFEARRAY* raw = array.get();
    LONG written = -1;
    EXPECT_EQ(o.session->Write(&raw, 4, &written), E_INVALIDARG);
    EXPECT_NE(TakeThreadError().description.find("a write of 4 bytes from an array of 3"),
              std::string::npos);
    unique_safearray words(SafeArrayCreateVector(VT_I2, 0, 3));
    raw = words.get();
    EXPECT_EQ(o.session->Write(&raw, 2, &written), E_INVALIDARG);
    EXPECT_EQ(o.session->Write(nullptr, 2, &written), E_POINTER);
}

// ---- Faults ------------------------------------------------------------------

TEST(RawSocket, AServerThatNeverAnswersTimesOutNamingTheAddressAndTheTime) {
    LoopbackPeer peer([](int fd) { receiveUntil(fd, "never", 5000); });
    const Opened o = tryOpen(peer.address(), "timeout=150");
    ASSERT_EQ(o.hr, S_OK) << o.error;
    EXPECT_EQ(writeBytes(o.session.get(), "*IDN?\n"), S_OK);
    const auto start = std::chrono::steady_clock::now();
    const ReadResult r = readOnce(o.session.get(), 1000);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.hr, QF_E_SESSION_TIMEOUT);
    EXPECT_EQ(r.error, peer.address() + ": timed out after 150 ms waiting for a reply");
    EXPECT_GE(took, std::chrono::milliseconds(140));
    EXPECT_LT(took, std::chrono::milliseconds(4000));  // long before the peer would leave
}

TEST(RawSocket, AResponseThatNeverEndsTimesOutAndTheSessionGoesOn) {
    LoopbackPeer peer([](int fd) {
        sendText(fd, "1,2,3,");  // and no line end
        receiveUntil(fd, "*CLS\n", 3000);
        sendText(fd, "4\n");
        receiveUntil(fd, "never", 1000);
    });
    const Opened o = tryOpen(peer.address(), "timeout=100");
    ASSERT_EQ(o.hr, S_OK) << o.error;
    EXPECT_EQ(readOnce(o.session.get(), 1000).hr, QF_E_SESSION_TIMEOUT);
    // The bytes that came are kept: a later read with the rest completes them.
    EXPECT_EQ(writeBytes(o.session.get(), "*CLS\n"), S_OK);
    EXPECT_EQ(readOnce(o.session.get(), 1000), ok("1,2,3,4\n", termCharStatus));
}

TEST(RawSocket, APeerClosingMidResponseIsAClosedConnection) {
    LoopbackPeer peer([](int fd) { sendText(fd, "#15ab"); });
    const Opened o = tryOpen(peer.address());
    ASSERT_EQ(o.hr, S_OK) << o.error;
    const ReadResult r = readOnce(o.session.get(), 1000);
    EXPECT_EQ(r.hr, QF_E_SESSION_CLOSED);
    EXPECT_EQ(r.error,
              peer.address() + ": the instrument closed the connection while a reply was awaited");
    // Reads go on failing the same way, and so do writes.
    EXPECT_EQ(readOnce(o.session.get(), 1000).hr, QF_E_SESSION_CLOSED);
    std::string error;
    HRESULT hr = S_OK;
    for (int i = 0; i < 5 && hr == S_OK; ++i) hr = writeBytes(o.session.get(), "*IDN?\n", &error);
    EXPECT_EQ(hr, QF_E_SESSION_CLOSED) << error;
}

TEST(RawSocket, ARefusedConnectionSaysSo) {
    const unsigned short port = test::freePort();
    const std::string address = "tcp://127.0.0.1:" + std::to_string(port);
    const Opened o = tryOpen(address);
    EXPECT_EQ(o.hr, QF_E_SESSION_NOT_FOUND);
    EXPECT_EQ(o.error, address + ": connection refused by 127.0.0.1 port " + std::to_string(port) +
                           " (is the instrument listening on that port?)");
}

TEST(RawSocket, AnUnknownHostSaysSo) {
    const Opened o = tryOpen("tcp://no-such-instrument.invalid:5025", "timeout=3000");
    EXPECT_EQ(o.hr, QF_E_SESSION_NOT_FOUND);
    EXPECT_EQ(o.error.rfind("tcp://no-such-instrument.invalid:5025: unknown host "
                            "\"no-such-instrument.invalid\"",
                            0),
              0u)
        << o.error;
}

TEST(RawSocket, AnIPv6LoopbackAddressIsWrittenWithBrackets) {
    com_ptr<MessageResource> session;
    const Opened o = tryOpen("tcp://[::1]:1");
    // Nothing listens on port 1; whether ::1 exists here or not, the address is ours.
    EXPECT_TRUE(FAILED(o.hr));
    EXPECT_EQ(o.error.rfind("tcp://[::1]:1: ", 0), 0u) << o.error;
}

// ---- SessionControl ----------------------------------------------------------

TEST(RawSocket, ControlSettingsAndTheQueriesItSends) {
    std::string received;
    LoopbackPeer peer([&](int fd) {
        received += receiveUntil(fd, "*STB?\n", 2000);
        sendText(fd, "+68\n");
        received += receiveUntil(fd, "*TRG\n", 2000);
        sendText(fd, "stale\n");
        received += receiveUntil(fd, "*STB?\n", 2000);
        sendText(fd, "OOPS\n");
        receiveUntil(fd, "never", 500);
    });
    const Opened o = tryOpen(peer.address(), "timeout=1500&termchar=0x0D&send-end=no");
    ASSERT_EQ(o.hr, S_OK) << o.error;
    const com_ptr<SessionControl> control = sessionControl(o.session);
    LONG timeout = 0;
    BYTE term = 0;
    VARIANT_BOOL enabled = VARIANT_FALSE, end = VARIANT_TRUE;
    EXPECT_EQ(control->get_Timeout(&timeout), S_OK);
    EXPECT_EQ(control->get_TermChar(&term), S_OK);
    EXPECT_EQ(control->get_TermCharEnabled(&enabled), S_OK);
    EXPECT_EQ(o.session->get_SendEndEnabled(&end), S_OK);
    EXPECT_EQ(timeout, 1500);
    EXPECT_EQ(term, 0x0D);
    EXPECT_EQ(enabled, VARIANT_TRUE);
    EXPECT_EQ(end, VARIANT_FALSE);
    unique_bstr address;
    EXPECT_EQ(control->get_Address(address.put()), S_OK);
    EXPECT_EQ(acceptance::Narrow(address.get()), peer.address());
    EXPECT_EQ(control->put_Timeout(-1), E_INVALIDARG);

    SHORT stb = 0;
    EXPECT_EQ(control->ReadStatusByte(&stb), S_OK);
    EXPECT_EQ(stb, 68);
    EXPECT_EQ(control->Trigger(), S_OK);
    ::usleep(50000);
    EXPECT_EQ(control->Clear(), S_OK);  // drops the "stale" line
    EXPECT_EQ(control->ReadStatusByte(&stb), QF_E_SESSION_IO);
    EXPECT_NE(TakeThreadError().description.find("the reply to *STB? was \"OOPS\""),
              std::string::npos);
    EXPECT_EQ(received, "*STB?\n*TRG\n*STB?\n");
    EXPECT_EQ(control->get_TermChar(&term), S_OK);
    EXPECT_EQ(term, 0x0D);  // the status query used its own line end
}

TEST(RawSocket, InterfacesAndErrorInfoSupport) {
    LoopbackPeer peer([](int fd) { receiveUntil(fd, "never", 500); });
    const Opened o = tryOpen(peer.address());
    ASSERT_EQ(o.hr, S_OK) << o.error;
    com_ptr<ISupportErrorInfo> support;
    ASSERT_EQ(o.session.query(IID_ISupportErrorInfo, support), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_MessageResource), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_SessionControl), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_FormattedIO), S_FALSE);
    com_ptr<IUnknown> a, b;
    ASSERT_EQ(o.session.query(IID_IUnknown, a), S_OK);
    ASSERT_EQ(sessionControl(o.session).query(IID_IUnknown, b), S_OK);
    EXPECT_EQ(a.get(), b.get());
    com_ptr<FormattedIO> none;
    EXPECT_EQ(o.session.query(IID_FormattedIO, none), E_NOINTERFACE);
    LONG status = 0;
    EXPECT_EQ(o.session->get_LastStatus(nullptr), E_POINTER);
    EXPECT_EQ(o.session->get_LastStatus(&status), S_OK);
}

}  // namespace
}  // namespace qf::sessions_test
