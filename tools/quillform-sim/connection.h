// One client connection of the simulator, of whichever protocol. The server's
// poll loop asks each what to wait for and hands it what poll reported; a
// connection that fails is dropped alone.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace qf::tools {

using Clock = std::chrono::steady_clock;

// An owned file descriptor.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& that) noexcept : fd_(that.fd_) { that.fd_ = -1; }
    Fd& operator=(Fd&&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

class Connection {
  public:
    explicit Connection(int fd) : fd_(fd) {}
    virtual ~Connection() = default;
    int fd() const { return fd_.get(); }
    // The poll events to wait for: POLLIN, and POLLOUT while output waits.
    virtual short events(Clock::time_point now) = 0;
    // Serves what poll reported (nothing, when a time came); false when the
    // connection is over.
    virtual bool serve(short revents, Clock::time_point now) = 0;
    // When the connection next has something to do without input.
    virtual Clock::time_point wakeAt() = 0;

  private:
    Fd fd_;
};

}  // namespace qf::tools
