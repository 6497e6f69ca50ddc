#include "raw_connection.h"

#include <sys/socket.h>

#include <cerrno>

namespace qf::tools {

short RawConnection::events(Clock::time_point now) {
    return static_cast<short>(POLLIN | (instrument_.ready(now).empty() ? 0 : POLLOUT));
}

bool RawConnection::serve(short revents, Clock::time_point now) {
    if ((revents & (POLLIN | POLLHUP | POLLERR)) && !take()) return false;
    return flush(now);
}

Clock::time_point RawConnection::wakeAt() {
    // A ready reply waits for POLLOUT instead.
    return instrument_.ready(Clock::now()).empty() ? instrument_.nextReady()
                                                   : Clock::time_point::max();
}

bool RawConnection::flush(Clock::time_point now) {
    for (std::string_view ready; !(ready = instrument_.ready(now)).empty();) {
        const ssize_t n = ::send(fd(), ready.data(), ready.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            instrument_.consume(static_cast<std::size_t>(n));
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }
    return true;
}

bool RawConnection::take() {
    static char buffer[64 * 1024];
    const ssize_t n = ::recv(fd(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
        instrument_.receive(std::string_view(buffer, static_cast<std::size_t>(n)));
        return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

}  // namespace qf::tools
