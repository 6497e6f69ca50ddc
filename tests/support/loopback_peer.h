// Peers for session tests, on loopback only: a listening socket whose one
// connection is served by a function of the test, and a child process (socat,
// the simulator) that is stopped when the test ends. Every wait is bounded.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qf::test {

// Listens on 127.0.0.1 at a free port; serves the first connection with
// `serve` on a thread of its own, then closes it.
class LoopbackPeer {
  public:
    explicit LoopbackPeer(std::function<void(int fd)> serve);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    unsigned short port() const { return port_; }
    std::string address() const { return "tcp://127.0.0.1:" + std::to_string(port_); }

  private:
    int listener_ = -1;
    unsigned short port_ = 0;
    std::atomic<bool> closing_{false};
    std::thread thread_;
};

// What a peer does on its connection; each gives up after `ms`.
void sendText(int fd, std::string_view text);
// Bytes received until `ending` has arrived (included), the peer closed, or `ms` passed.
std::string receiveUntil(int fd, std::string_view ending, int ms = 2000);

// 127.0.0.1 at `port`.
sockaddr_in loopbackAddress(unsigned short port);

// A port on 127.0.0.1 that nothing listens on (it was free a moment ago).
unsigned short freePort();

// A program run for a test; it is stopped (SIGTERM, then SIGKILL) when this goes.
class ChildProcess {
  public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line the program writes on its standard output ("" after `ms`).
    std::string readLine(int ms = 5000);
    // Sends a signal; waits up to `ms` for the exit; the exit status, or -1.
    int stop(int signal, int ms = 5000);

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
};

}  // namespace qf::test
