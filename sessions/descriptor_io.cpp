#include "descriptor_io.h"

#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "session_error.h"

namespace qf::sessions {

unique_fd& unique_fd::operator=(unique_fd&& that) noexcept {
    reset(that.release());
    return *this;
}

void unique_fd::reset(int fd) noexcept {
    if (const int old = std::exchange(fd_, fd); old >= 0) ::close(old);
}

int unique_fd::release() noexcept {
    return std::exchange(fd_, -1);
}

namespace {

// Milliseconds left until the deadline, rounded up, for poll.
int millisecondsLeft(Deadline deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

bool isClosedPeer(int error) {
    return error == EPIPE || error == ECONNRESET || error == ECONNABORTED || error == EIO;
}

}  // namespace

bool waitFor(int fd, short events, Deadline deadline, std::string_view address) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, millisecondsLeft(deadline));
        if (n > 0) return true;  // ready, or an error condition the next call reports
        if (n == 0) {
            if (Clock::now() >= deadline) return false;
            continue;
        }
        if (errno != EINTR) raise(Fault::Io, address, "poll: " + systemText(errno));
    }
}

bool sendAll(const Descriptor& d, std::string_view bytes, Deadline deadline) {
    while (!bytes.empty()) {
        const ssize_t n = d.socket ? ::send(d.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                   : ::write(d.fd, bytes.data(), bytes.size());
        if (n >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(d.fd, POLLOUT, deadline, d.address)) return false;
            continue;
        }
        if (isClosedPeer(errno)) raise(Fault::Closed, d.address, "while sending");
        raise(Fault::Io, d.address, "sending: " + systemText(errno));
    }
    return true;
}

std::size_t receiveSome(const Descriptor& d, char* into, std::size_t size, Deadline deadline) {
    for (;;) {
        const ssize_t n = ::read(d.fd, into, size);
        if (n > 0) return static_cast<std::size_t>(n);
        if (n == 0) raise(Fault::Closed, d.address, "while a reply was awaited");
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(d.fd, POLLIN, deadline, d.address)) return 0;
            continue;
        }
        if (isClosedPeer(errno)) raise(Fault::Closed, d.address, "while a reply was awaited");
        raise(Fault::Io, d.address, "receiving: " + systemText(errno));
    }
}

bool DescriptorChannel::send(std::string_view bytes, Deadline deadline) {
    return sendAll(self(), bytes, deadline);
}

std::size_t DescriptorChannel::receive(char* into, std::size_t size, Deadline deadline) {
    return receiveSome(self(), into, size, deadline);
}

void DescriptorChannel::discard() {
    if (!socket_) ::tcflush(fd_.get(), TCIFLUSH);
    char scrap[4096];
    for (;;) {
        const ssize_t n = ::read(fd_.get(), scrap, sizeof scrap);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        return;  // nothing more now, or closed: the next read reports a closed peer
    }
}

}  // namespace qf::sessions
