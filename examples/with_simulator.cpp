// with_simulator: runs a client against a simulated instrument of its own and
// stops the simulator afterwards, whatever becomes of the client.
//
// Usage: with_simulator SIMULATOR CLIENT [ARGUMENTS...]
//
// It starts `SIMULATOR --port 0` (a free port on loopback), waits at most 10 s
// for the address the simulator prints, and runs `CLIENT ARGUMENTS... ADDRESS`.
// The simulator is stopped (SIGTERM, after 5 s SIGKILL) when the client ends;
// on SIGINT, SIGTERM or SIGHUP the client is stopped first the same way; and
// when this program is killed outright, the parent-death signal stops both.
// The exit status is the client's: its own, 128 + the signal that ended it,
// or 127 when it could not be run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto startWait = std::chrono::seconds(10);  // for the simulator's address
constexpr auto stopWait = std::chrono::seconds(5);    // from SIGTERM to SIGKILL
constexpr int cannotRun = 127;

struct Child {
    pid_t pid = -1;
    std::optional<int> waitStatus;  // set once it has ended
};

// The status a shell would report for a child that ended with `waitStatus`.
int exitStatusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    return 128 + WTERMSIG(waitStatus);
}

class Runner {
  public:
    Runner() {
        sigemptyset(&handled_);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&handled_, s);
        // Signals arrive as readable events, so that one poll waits for all.
        sigprocmask(SIG_BLOCK, &handled_, &originalMask_);
        signals_ = signalfd(-1, &handled_, SFD_NONBLOCK | SFD_CLOEXEC);
    }
    bool ready() const { return signals_ >= 0; }

    Child simulator, client;

    // Runs argv with this program's original signal mask, its standard
    // output on `out` when that is not -1. The child gets SIGTERM when this
    // program dies, so that it never outlives it.
    pid_t start(const std::vector<std::string>& argv, int out = -1) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid != 0) return pid;
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(cannotRun);  // this program died before the line above
        sigprocmask(SIG_SETMASK, &originalMask_, nullptr);
        if (out >= 0) dup2(out, STDOUT_FILENO);
        execvp(args[0], args.data());
        std::fprintf(stderr, "with_simulator: cannot run %s: %s\n", args[0], std::strerror(errno));
        _exit(cannotRun);
    }

    // Follows the simulator's standard output from now on.
    void watchOutput(int fd) { output_ = fd; }
    const std::string& output() const { return outputText_; }
    int stopSignal() const { return stopSignal_; }

    // Waits until something happens (a child ends, a stop signal comes, the
    // simulator writes) or the deadline passes; false for the deadline.
    bool waitUntil(Clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fds[2] = {{signals_, POLLIN, 0}, {output_, POLLIN, 0}};
        const int n =
            poll(fds, output_ >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 60000)));
        if (n < 0 && errno != EINTR) return false;
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info;
            while (read(signals_, &info, sizeof info) == sizeof info) {
                if (info.ssi_signo == SIGCHLD)
                    reap();
                else if (stopSignal_ == 0)
                    stopSignal_ = static_cast<int>(info.ssi_signo);
            }
        }
        if (output_ >= 0 && fds[1].revents) {
            char buffer[512];
            const ssize_t got = read(output_, buffer, sizeof buffer);
            if (got > 0)
                outputText_.append(buffer, static_cast<std::size_t>(got));
            else
                close(std::exchange(output_, -1));  // its end closed: nothing more will come
        }
        return true;
    }

    // Stops a child: SIGTERM, then SIGKILL if it has not ended within stopWait.
    void stop(Child& child) {
        if (child.pid < 0 || child.waitStatus) return;
        kill(child.pid, SIGTERM);
        const auto deadline = Clock::now() + stopWait;
        while (!child.waitStatus && waitUntil(deadline)) {
        }
        if (child.waitStatus) return;
        kill(child.pid, SIGKILL);
        int status = 0;
        waitpid(child.pid, &status, 0);
        child.waitStatus = status;
    }

  private:
    void reap() {
        int status = 0;
        for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
            for (Child* c : {&simulator, &client})
                if (c->pid == pid) c->waitStatus = status;
        }
    }

    sigset_t handled_{}, originalMask_{};
    int signals_ = -1;
    int output_ = -1;
    std::string outputText_;
    int stopSignal_ = 0;
};

// The address in the simulator's first complete line ("listening on tcp://...").
std::string addressIn(const std::string& output) {
    const std::size_t lineEnd = output.find('\n');
    const std::size_t begin = output.find("tcp://");
    if (lineEnd == std::string::npos || begin == std::string::npos || begin > lineEnd) return "";
    return output.substr(begin, output.find_first_of(" \t\r\n", begin) - begin);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: with_simulator SIMULATOR CLIENT [ARGUMENTS...]\n");
        return 2;
    }
    Runner runner;
    int out[2];
    if (!runner.ready() || pipe2(out, O_CLOEXEC) != 0) {
        std::perror("with_simulator");
        return 1;
    }
    Child& simulator = runner.simulator;
    Child& client = runner.client;
    simulator.pid = runner.start({argv[1], "--port", "0"}, out[1]);
    close(out[1]);
    runner.watchOutput(out[0]);

    std::string address;
    const auto deadline = Clock::now() + startWait;
    while ((address = addressIn(runner.output())).empty() && !simulator.waitStatus &&
           runner.stopSignal() == 0 && runner.waitUntil(deadline)) {
    }

    int status = 1;
    if (address.empty()) {
        const char* why = runner.stopSignal() != 0 ? "before this program was stopped"
                          : simulator.waitStatus   ? "before it ended"
                                                   : "within 10 s";
        std::fprintf(stderr, "with_simulator: %s gave no address %s\n", argv[1], why);
        if (runner.stopSignal() != 0) status = 128 + runner.stopSignal();
    } else {
        std::printf("The simulated instrument listens on %s (process %d).\n\n", address.c_str(),
                    static_cast<int>(simulator.pid));
        std::fflush(stdout);
        std::vector<std::string> command(argv + 2, argv + argc);
        command.push_back(address);
        client.pid = runner.start(command);
        while (!client.waitStatus) {
            runner.waitUntil(Clock::time_point::max());
            if (runner.stopSignal() != 0) runner.stop(client);
        }
        status = exitStatusOf(*client.waitStatus);
    }

    if (simulator.waitStatus && runner.stopSignal() == 0)
        std::fprintf(stderr, "with_simulator: the simulator had ended by itself (status %d)\n",
                     exitStatusOf(*simulator.waitStatus));
    const bool running = !simulator.waitStatus;
    runner.stop(simulator);
    if (running) std::printf("\nThe simulated instrument is stopped.\n");
    return status;
}
