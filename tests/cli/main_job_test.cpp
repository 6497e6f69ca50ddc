// The README's main job as run-example runs it: with_simulator starts
// quillform-sim on a free loopback port and runs the example client against
// it; the client reads through the component and draws the waveform, and no
// simulator is left afterwards, whatever became of the client or the runner.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/tool_run.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/temporary_registry.h"

namespace qf::cli_test {
namespace {

// Whether the process still runs; a zombie has ended (only its parent's
// wait is missing, and an orphan's new parent may never wait).
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t name = text.rfind(')');
    if (name == std::string::npos || name + 2 >= text.size()) return false;
    return text[name + 2] != 'Z' && text[name + 2] != 'X';
}

bool endsWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (running(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !running(pid);
}

bool accepts(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return connected;
}

// The line of `text` that begins with `start`, or "".
std::string lineStartingWith(const std::string& text, const std::string& start) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (text.compare(at, start.size(), start) == 0) return text.substr(at, end - at);
        at = end + 1;
    }
    return "";
}

// The number that follows `before` in `text`, or 0.
int numberAfter(const std::string& text, const std::string& before) {
    const std::size_t at = text.find(before);
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + before.size());
}

// The simulator the runner started, as its first line names it:
// "The simulated instrument listens on tcp://127.0.0.1:PORT (process PID)."
struct Simulator {
    pid_t pid = -1;
    unsigned short port = 0;
};
Simulator simulatorIn(const std::string& out) {
    const std::string line = lineStartingWith(out, "The simulated instrument listens on ");
    return {static_cast<pid_t>(numberAfter(line, "(process ")),
            static_cast<unsigned short>(numberAfter(line, "tcp://127.0.0.1:"))};
}

// Every run sees a registry of its own, so the user's is never read.
class MainJob : public ::testing::Test {
  protected:
    test::TemporaryRegistry registry;

    // As run-example does before it runs the client.
    void registerModule() {
        const ToolRun run = runProgram(QF_REGSVR_PROGRAM, {QF_MODULE_PATH});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
    }
    static ToolRun runJob(const std::vector<std::string>& client,
                          const std::string& simulator = QF_SIM_PROGRAM) {
        std::vector<std::string> arguments = client;
        arguments.insert(arguments.begin(), simulator);
        return runProgram(QF_EXAMPLE_RUNNER, arguments);
    }
    static void expectGone(const Simulator& s) {
        ASSERT_GT(s.pid, 0);
        ASSERT_GT(s.port, 0);
        EXPECT_TRUE(endsWithin(s.pid, std::chrono::seconds(5))) << "process " << s.pid;
        EXPECT_FALSE(accepts(s.port)) << "port " << s.port;
    }
};

TEST_F(MainJob, ReadsIdentityMeasurementAndWaveformAndDrawsThem) {
    registerModule();
    const std::string svg = registry.directory() + "/waveform.svg";
    const ToolRun run = runJob({QF_EXAMPLE_CLIENT, "--svg", svg});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    for (const char* part :
         {"Quillform created by its ProgID Instr.Quillform",
          "-> \"Quillform,Simulated Instrument,SIM0001,1.0\"", "MEAS:VOLT:DC?, ReadNumber",
          "-> 1.23456789 V", "-> 400 REAL,64 values in a definite-length block",
          "WAV:DATA? (400 points, REAL,64)", "\n   +-----", "sample",
          // The error object of the deliberate failure, every field.
          "returned 0x80040041", "description:  Couldn't interpret I/O data as single number.",
          "source:       Quillform", "help file:", "help context: 1049",
          "{DB8CBF1A-D6D3-11D4-AA51-00A024EE30BD} (FormattedIO)",
          "The simulated instrument is stopped."})
        EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
    // The top and the bottom rows of the drawing both carry the trace.
    EXPECT_NE(lineStartingWith(run.out, " 1 |").find('*'), std::string::npos) << run.out;
    EXPECT_NE(lineStartingWith(run.out, "-1 |").find('*'), std::string::npos) << run.out;

    const std::string drawing = test::TemporaryRegistry::read(svg);
    EXPECT_EQ(std::system(("xmllint --noout '" + svg + "'").c_str()), 0) << drawing;
    EXPECT_NE(drawing.find("<polyline class=\"trace\""), std::string::npos);
    expectGone(simulatorIn(run.out));
}

TEST_F(MainJob, AClientThatFailsStillStopsTheSimulator) {
    // Nothing is registered, so the ProgID is unknown.
    const ToolRun run = runJob({QF_EXAMPLE_CLIENT});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("CLSIDFromProgID \"Instr.Quillform\""), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("The simulated instrument is stopped."), std::string::npos);
    expectGone(simulatorIn(run.out));
}

struct ClientCase {
    const char* name;
    std::vector<std::string> client;
    int status;  // the runner's: the client's own
};

TEST_F(MainJob, TheRunnerEndsWithTheClientsStatus) {
    const ClientCase cases[] = {
        {"a command that does not exist", {"/nonexistent/client"}, 127},
        {"a client that fails", {"/bin/sh", "-c", "exit 3"}, 3},
        {"a client that is killed", {"/bin/sh", "-c", "kill -KILL $$"}, 128 + SIGKILL},
        {"a client given the address last",
         {"/bin/sh", "-c", "case $0 in tcp://*) exit 0;; esac; exit 9"},
         0},
    };
    for (const ClientCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runJob(c.client);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        expectGone(simulatorIn(run.out));
    }
}

TEST_F(MainJob, ASimulatorThatGivesNoAddressEndsTheJob) {
    const ToolRun run = runJob({"/bin/sh", "-c", "exit 0"}, "/bin/true");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("gave no address before it ended"), std::string::npos) << run.err;
}

// The runner started with a client that waits, and what it said it started.
struct Started {
    std::unique_ptr<test::ChildProcess> runner;
    Simulator simulator;
    pid_t client = -1;
};
Started startWaitingJob() {
    Started s;
    s.runner = std::make_unique<test::ChildProcess>(std::vector<std::string>{
        QF_EXAMPLE_RUNNER, QF_SIM_PROGRAM, "/bin/sh", "-c", "echo client $$; exec sleep 60"});
    // Its line, the blank line after it, then the client's.
    std::string out;
    for (int i = 0; i < 3 && s.client < 0; ++i) {
        const std::string line = s.runner->readLine();
        out += line + "\n";
        if (line.rfind("client ", 0) == 0) s.client = static_cast<pid_t>(std::stoi(line.substr(7)));
    }
    s.simulator = simulatorIn(out);
    return s;
}

TEST_F(MainJob, AStoppedRunnerStopsTheClientAndTheSimulator) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        Started job = startWaitingJob();
        ASSERT_GT(job.client, 0);
        const int status = job.runner->stop(signal);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);  // the client's, stopped by the runner
        EXPECT_TRUE(endsWithin(job.client, std::chrono::seconds(5)));
        expectGone(job.simulator);
    }
}

TEST_F(MainJob, AKilledRunnerTakesTheClientAndTheSimulatorWithIt) {
    Started job = startWaitingJob();
    ASSERT_GT(job.client, 0);
    job.runner->stop(SIGKILL);
    EXPECT_TRUE(endsWithin(job.client, std::chrono::seconds(5)));
    expectGone(job.simulator);
}

}  // namespace
}  // namespace qf::cli_test
