// quillform-sim as its clients see it: several at once, each with an
// instrument of its own, none disturbed by another's input or departure, and
// a clean exit on SIGINT and SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "tests/sessions/session_calls.h"
#include "tests/sessions/simulator_process.h"

namespace qf::sessions_test {
namespace {

TEST(SimulatorServer, EachClientHasAnInstrumentOfItsOwn) {
    SimulatorProcess sim;
    ASSERT_FALSE(sim.address().empty());
    Opened a = tryOpen(sim.address()), b = tryOpen(sim.address());
    ASSERT_EQ(a.hr, S_OK) << a.error;
    ASSERT_EQ(b.hr, S_OK) << b.error;
    expectInstrumentsOfTheirOwn(a.session.get(), b.session.get());
}

TEST(SimulatorServer, GarbageAndADepartureMidBlockDisturbNobodyElse) {
    SimulatorProcess sim;
    // The simulator makes each rogue's block before it serves the next client,
    // which takes seconds in a sanitizer build: the steady client's answers
    // must be right, however long it waits for them.
    Opened steady = tryOpen(sim.address(), "timeout=30000");
    ASSERT_EQ(steady.hr, S_OK) << steady.error;
    std::vector<std::thread> rogues;
    for (int k = 0; k < 4; ++k) {
        rogues.emplace_back([&, k] {
            Opened rogue = tryOpen(sim.address(), "timeout=200");
            if (FAILED(rogue.hr)) return;
            std::string garbage;
            for (int i = 0; i < 100000; ++i)
                garbage.push_back(static_cast<char>((i * 7919 + k) & 0xFF));
            writeBytes(rogue.session.get(), garbage);
            writeBytes(rogue.session.get(), "\nDIAG:BLOC? 50000000\n");
            readOnce(rogue.session.get(), 1000);  // and leave with most of it unread
        });
    }
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(query(steady.session.get(), "*IDN?"),
                  "Quillform,Simulated Instrument,SIM0001,1.0\n");
    for (std::thread& t : rogues) t.join();
    EXPECT_EQ(query(steady.session.get(), "SYST:ERR?"), "0,\"No error\"\n");
    EXPECT_EQ(tryOpen(sim.address()).hr, S_OK);
}

TEST(SimulatorServer, AClientBeyondTheLimitFindsTheConnectionClosed) {
    SimulatorProcess sim({"--max-clients", "2"});
    Opened a = tryOpen(sim.address()), b = tryOpen(sim.address()), c = tryOpen(sim.address());
    ASSERT_EQ(c.hr, S_OK) << c.error;  // the connection is made, then closed
    EXPECT_EQ(query(c.session.get(), "*OPC?").find("the instrument closed the connection"),
              sim.address().size() + 2);
    EXPECT_EQ(query(a.session.get(), "*OPC?"), "1\n");
}

TEST(SimulatorServer, ItStopsCleanlyOnSigintAndSigtermWithClientsConnected) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SimulatorProcess sim;
        Opened a = tryOpen(sim.address());
        ASSERT_EQ(a.hr, S_OK) << a.error;
        writeBytes(a.session.get(), "DIAG:SLOW? 60000\n");
        const int status = sim.process().stop(signal, 3000);
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(readOnce(a.session.get(), 10).hr, QF_E_SESSION_CLOSED);
    }
}

TEST(SimulatorServer, BadArgumentsAreRefused) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    const Case cases[] = {
        {{"--bind", "localhost"}, 1},  // not numeric
        {{"--bind", "192.0.2.1"}, 1},  // not ours to bind
        {{"--max-clients", "0"}, 2},
        {{"--colour"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        std::vector<std::string> argv{QF_SIM_PROGRAM, "--port", "0"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        test::ChildProcess process(argv);
        EXPECT_EQ(process.readLine(3000), "");
        const int status = process.stop(0, 3000);  // signal 0: only wait
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
    }
}

}  // namespace
}  // namespace qf::sessions_test
