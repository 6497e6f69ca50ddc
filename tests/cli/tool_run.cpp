#include "tests/cli/tool_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace qf::cli_test {

namespace {

// err: the two ends standard error goes through (a pipe or a pseudo-terminal).
ToolRun Run(const std::string& program, const std::vector<std::string>& arguments,
            const std::string& input, int ms, int err[2]) {
    ToolRun run;
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC)) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<std::string> argv = arguments;
    argv.insert(argv.begin(), program);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        return run;
    }

    // Input is small: written whole, then closed, so the program sees its end.
    const ssize_t ignored = ::write(in[1], input.data(), input.size());
    (void)ignored;
    ::close(in[1]);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    bool timedOut = false;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left)) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            // A pseudo-terminal whose other end has closed reads as EIO.
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    if (timedOut) ::kill(pid, SIGKILL);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    for (const pollfd& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    if (!timedOut && WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    return run;
}

}  // namespace

ToolRun runTool(const std::vector<std::string>& arguments, const std::string& input, int ms) {
    int err[2];
    if (::pipe2(err, O_CLOEXEC)) return {};
    return Run(QF_CLI_PROGRAM, arguments, input, ms, err);
}

ToolRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& input, int ms) {
    int err[2];
    if (::pipe2(err, O_CLOEXEC)) return {};
    return Run(program, arguments, input, ms, err);
}

ToolRun runToolWithTerminalErr(const std::vector<std::string>& arguments, int ms) {
    int terminal = -1, device = -1;
    if (::openpty(&terminal, &device, nullptr, nullptr, nullptr) != 0) return {};
    ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
    ::fcntl(device, F_SETFD, FD_CLOEXEC);
    int err[2] = {terminal, device};
    return Run(QF_CLI_PROGRAM, arguments, "", ms, err);
}

}  // namespace qf::cli_test
