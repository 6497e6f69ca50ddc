// Sessions and the simulator used from many threads at once, as the race
// checks of the ThreadSanitizer build see them: several clients on one
// simulator, one session shared by threads through one formatted I/O object,
// and sessions opened and released on many threads. Every wait is bounded.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "tests/sessions/session_calls.h"
#include "tests/sessions/simulator_process.h"
#include "tests/support/loopback_peer.h"

namespace qf::sessions_test {
namespace {

using acceptance::Bstr;
using acceptance::Narrow;

// The next n bytes, over as many reads as they take (block data holds line feeds).
std::string readBytes(MessageResource* session, std::size_t n) {
    std::string all;
    while (all.size() < n) {
        const ReadResult r = readOnce(session, static_cast<LONG>(n - all.size()));
        if (FAILED(r.hr)) return all + r.error;
        all += r.bytes;
    }
    return all;
}

// Runs body(k) on `count` threads at once and waits for them all.
template <class Body>
void onThreads(int count, Body body) {
    std::vector<std::thread> threads;
    for (int k = 0; k < count; ++k) threads.emplace_back(body, k);
    for (std::thread& t : threads) t.join();
}

constexpr int threadCount = 8;

TEST(SessionThreads, ClientsOnOneSimulatorAtOnceEachKeepTheirOwnInstrument) {
    SimulatorProcess sim;
    ASSERT_FALSE(sim.address().empty());
    onThreads(threadCount, [&](int k) {
        Opened o = tryOpen(sim.address(), "timeout=5000");
        ASSERT_EQ(o.hr, S_OK) << o.error;
        MessageResource* session = o.session.get();
        const std::string points = std::to_string(10 + k);
        const std::string data(100 + k, static_cast<char>('a' + k));
        for (int round = 0; round < 10; ++round) {
            EXPECT_EQ(query(session, "WAV:POIN " + points + ";POIN?"), points + "\n");
            EXPECT_EQ(query(session, "DATA #3" + std::to_string(data.size()) + data + ";DATA?"),
                      "#3" + std::to_string(data.size()) + data + "\n");
            ASSERT_EQ(writeBytes(session, "DIAG:BLOC? 100000\n"), S_OK);
            const std::string block = readBytes(session, 8 + 100000 + 1);
            EXPECT_EQ(block.substr(0, 8), "#6100000");
            EXPECT_EQ(block.substr(8 + 255, 3), std::string("\xFF\0\x01", 3));
            EXPECT_EQ(block.back(), '\n');
            EXPECT_EQ(query(session, "SYST:ERR?"), "0,\"No error\"\n");
        }
    });
    // Served by one poll loop that saw everything at once; under the race
    // checker a report would have ended it with another status.
    const int status = sim.process().stop(SIGTERM, 5000);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Lines of a thread's own, longer than the object's buffers, so that a line
// is whole only when its member call had the session to itself throughout.
std::string lineOf(int thread, int index) {
    const std::string head = "t" + std::to_string(thread) + " i" + std::to_string(index) + " ";
    return head + std::string(2500, static_cast<char>('a' + thread)) + "\n";
}

TEST(SessionThreads, OneSessionSharedByThreadsThroughOneObjectSeesEachCallWhole) {
    constexpr int linesEach = 6;
    std::vector<std::string> expected;
    for (int k = 0; k < threadCount; ++k)
        for (int i = 0; i < linesEach; ++i) expected.push_back(lineOf(k, i));
    std::sort(expected.begin(), expected.end());

    std::string written;  // what the peer received, read once the peer is gone
    {
        test::LoopbackPeer peer([&](int fd) {
            written = test::receiveUntil(fd, "done\n", 20000);
            for (int k = 0; k < threadCount; ++k)
                for (int i = 0; i < linesEach; ++i) test::sendText(fd, lineOf(k, i));
            test::receiveUntil(fd, "never", 20000);  // stays until the session closes
        });
        Opened o = tryOpen(peer.address(), "timeout=5000");
        ASSERT_EQ(o.hr, S_OK) << o.error;
        com_ptr<FormattedIO> io = acceptance::Create();
        ASSERT_TRUE(io);
        ASSERT_EQ(io->putref_IO(o.session.get()), S_OK);
        o.session.reset();  // the object holds the last references

        // Writes from every thread at once: each message leaves whole.
        onThreads(threadCount, [&](int k) {
            for (int i = 0; i < linesEach; ++i) {
                const std::string line = lineOf(k, i);
                unique_bstr text = Bstr(line.substr(0, line.size() - 1));
                EXPECT_EQ(io->WriteString(text.get(), VARIANT_TRUE), S_OK);
            }
        });
        unique_bstr done = Bstr("done");
        ASSERT_EQ(io->WriteString(done.get(), VARIANT_TRUE), S_OK);

        // Reads from every thread at once: each takes one whole line.
        std::vector<std::string> read(expected.size());
        onThreads(threadCount, [&](int k) {
            for (int i = 0; i < linesEach; ++i) {
                unique_bstr reply;
                EXPECT_EQ(io->ReadString(reply.put()), S_OK);
                read[static_cast<std::size_t>(k * linesEach + i)] = Narrow(reply.get());
            }
        });
        std::sort(read.begin(), read.end());
        EXPECT_EQ(read, expected);
    }  // the object, then the session, then the peer go

    std::vector<std::string> received;
    for (std::size_t at = 0, end; (end = written.find('\n', at)) != std::string::npos; at = end + 1)
        received.push_back(written.substr(at, end + 1 - at));
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), "done\n");
    received.pop_back();
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, expected);
}

TEST(SessionThreads, SessionsOpenedAndReleasedOnManyThreads) {
    SimulatorProcess sim;
    ASSERT_FALSE(sim.address().empty());
    onThreads(threadCount, [&](int k) {
        for (int round = 0; round < 5; ++round) {
            // A refusal leaves its words on the thread that asked, and only there.
            const std::string refused = "nowhere" + std::to_string(k) + ":";
            const Opened bad = tryOpen(refused);
            EXPECT_EQ(bad.hr, QF_E_SESSION_BAD_ADDRESS);
            EXPECT_NE(bad.error.find(refused), std::string::npos) << bad.error;
            for (const std::string& address : {std::string("sim:"), sim.address()}) {
                Opened o = tryOpen(address, "timeout=5000");
                ASSERT_EQ(o.hr, S_OK) << o.error;
                com_ptr<FormattedIO> io = acceptance::Create();
                ASSERT_TRUE(io);
                ASSERT_EQ(io->putref_IO(o.session.get()), S_OK);
                o.session.reset();  // the object holds the last references
                unique_bstr text = Bstr("WAV:POIN " + std::to_string(k + 1) + ";POIN?");
                EXPECT_EQ(io->WriteString(text.get(), VARIANT_TRUE), S_OK);
                unique_bstr reply;
                EXPECT_EQ(io->ReadString(reply.put()), S_OK);
                EXPECT_EQ(Narrow(reply.get()), std::to_string(k + 1) + "\n");
            }
        }
    });
    const int status = sim.process().stop(SIGTERM, 5000);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace qf::sessions_test
