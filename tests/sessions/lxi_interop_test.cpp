// quillform-sim against a client we did not write: lxi-tools' "lxi scpi"
// over the raw socket.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "tests/sessions/simulator_process.h"

namespace qf::sessions_test {
namespace {

// What `lxi scpi --raw` prints for one command (its first line), and its exit status.
std::pair<std::string, int> lxiScpi(unsigned short port, const std::string& command) {
    test::ChildProcess lxi(
        {"lxi", "scpi", "-a", "127.0.0.1", "-p", std::to_string(port), "-r", "-t", "3", command});
    std::string line = lxi.readLine(5000);
    const int status = lxi.stop(0, 5000);  // signal 0: only wait for it
    return {line, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(LxiInterop, QueriesOverTheRawSocket) {
    SimulatorProcess sim;
    ASSERT_FALSE(sim.address().empty());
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const auto [line, status] = lxiScpi(sim.port(), c.command);
        EXPECT_EQ(line, c.reply);
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
}  // namespace qf::sessions_test
