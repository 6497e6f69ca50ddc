// quillform-sim against a client we did not write: lxi-tools' "lxi scpi"
// over the raw socket and over VXI-11.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "tests/sessions/simulator_process.h"
#include "tests/sessions/vxi11_peer.h"

namespace qf::sessions_test {
namespace {

// What `lxi scpi` prints for one command (its first line), and its exit
// status: over the raw socket at `port`, or over VXI-11 when it is 0.
std::pair<std::string, int> lxiScpi(unsigned short port, const std::string& command) {
    std::vector<std::string> arguments{"lxi", "scpi", "-a", "127.0.0.1", "-t", "3"};
    if (port != 0) arguments.insert(arguments.end(), {"-p", std::to_string(port), "-r"});
    arguments.push_back(command);
    test::ChildProcess lxi(arguments);
    std::string line = lxi.readLine(5000);
    const int status = lxi.stop(0, 5000);  // signal 0: only wait for it
    return {line, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

struct Case {
    const char* command;
    const char* reply;
};
const Case cases[] = {
    {"*IDN?", "Quillform,Simulated Instrument,SIM0001,1.0"},
    {"MEAS:VOLT:DC?", "+1.23456789E+00"},
    {"WAV:POIN 4;POIN?", "4"},
    {"NOT:A:COMMAND?;:SYST:ERR?", "-113,\"Undefined header\""},
    {"FORM REAL,64;:FORM?", "REAL,64"},
};

TEST(LxiInterop, QueriesOverTheRawSocket) {
    SimulatorProcess sim;
    ASSERT_FALSE(sim.address().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const auto [line, status] = lxiScpi(sim.port(), c.command);
        EXPECT_EQ(line, c.reply);
        EXPECT_EQ(status, 0);
    }
}

TEST(LxiInteropVxi11, QueriesOverVxi11) {
    QF_NEED_PORTMAPPER();
    SimulatorProcess sim({"--vxi11"});
    ASSERT_FALSE(sim.vxi11Address().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const auto [line, status] = lxiScpi(0, c.command);
        EXPECT_EQ(line, c.reply);
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
}  // namespace qf::sessions_test
