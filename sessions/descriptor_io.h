// Reading and writing a file descriptor (a socket or a serial line) against a
// deadline: every blocking step waits in poll first, so none outlives it.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "channel.h"

namespace qf::sessions {

// An owned file descriptor, closed once.
class unique_fd {
  public:
    unique_fd() noexcept = default;
    explicit unique_fd(int fd) noexcept : fd_(fd) {}
    unique_fd(unique_fd&& that) noexcept : fd_(that.release()) {}
    unique_fd& operator=(unique_fd&& that) noexcept;
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    ~unique_fd() { reset(); }

    void reset(int fd = -1) noexcept;
    int release() noexcept;
    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// Waits for `events` on fd; false when the deadline passes first.
bool waitFor(int fd, short events, Deadline deadline, std::string_view address);

// A descriptor in non-blocking mode and what its failures are reported against.
struct Descriptor {
    int fd;
    std::string_view address;
    bool socket;  // sends with MSG_NOSIGNAL, so a closed peer is an error, not a signal
};

bool sendAll(const Descriptor& d, std::string_view bytes, Deadline deadline);
std::size_t receiveSome(const Descriptor& d, char* into, std::size_t size, Deadline deadline);

// A channel over a connected socket or an open serial line.
class DescriptorChannel final : public Channel {
  public:
    DescriptorChannel(unique_fd fd, std::string address, bool socket)
        : fd_(std::move(fd)), address_(std::move(address)), socket_(socket) {}

    bool send(std::string_view bytes, Deadline deadline) override;
    std::size_t receive(char* into, std::size_t size, Deadline deadline) override;
    // Drops what the driver holds (a serial line's input queue) and what is readable now.
    void discard() override;

  private:
    Descriptor self() const { return {fd_.get(), address_, socket_}; }

    unique_fd fd_;
    std::string address_;
    bool socket_;
};

}  // namespace qf::sessions
