// socat as the independent peer of the raw socket: it listens on a free
// loopback port and runs a shell command on the one connection it accepts,
// with the command's input and output on the socket.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/sessions/session_calls.h"
#include "tests/support/loopback_peer.h"

namespace qf::sessions_test {

// A temporary file holding bytes, for a peer to send with cat.
class TempFile {
  public:
    explicit TempFile(const std::string& bytes) {
        const int fd = ::mkstemp(path_);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    ~TempFile() { ::unlink(path_); }
    std::string path() const { return path_; }

  private:
    char path_[32] = "/tmp/quillform-peer-XXXXXX";
};

class SocatPeer {
  public:
    explicit SocatPeer(const std::string& command)
        : port_(test::freePort()),
          process_({"socat", "TCP-LISTEN:" + std::to_string(port_) + ",reuseaddr,bind=127.0.0.1",
                    "SYSTEM:" + command}) {}

    std::string address() const { return "tcp://127.0.0.1:" + std::to_string(port_); }
    // A session on the peer, tried again while socat is not listening yet.
    Opened connect(const char* options = nullptr) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        Opened o = sessions_test::tryOpen(address(), options);
        while (o.hr == QF_E_SESSION_NOT_FOUND && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            o = sessions_test::tryOpen(address(), options);
        }
        return o;
    }

  private:
    unsigned short port_;
    test::ChildProcess process_;
};

}  // namespace qf::sessions_test
