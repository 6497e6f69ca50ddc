#include "socket_channel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "descriptor_io.h"
#include "session_error.h"

namespace qf::sessions {

namespace {

struct AddressList {
    addrinfo* head = nullptr;
    ~AddressList() {
        if (head) freeaddrinfo(head);
    }
};

std::string endpoint(const sockaddr* sa) {
    const bool v4 = sa->sa_family == AF_INET;
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    char host[INET6_ADDRSTRLEN] = "?";
    inet_ntop(sa->sa_family, v4 ? static_cast<const void*>(&in->sin_addr) : &in6->sin6_addr, host,
              sizeof host);
    return std::string(host) + " port " + std::to_string(ntohs(v4 ? in->sin_port : in6->sin6_port));
}

// One connection attempt; the error number of a failure, 0 on success, -1 on time-out.
int tryConnect(const addrinfo* ai, Deadline deadline, const std::string& address, unique_fd& out) {
    unique_fd fd(
        ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol));
    if (!fd) return errno;
    if (::connect(fd.get(), ai->ai_addr, ai->ai_addrlen) != 0) {
        if (errno != EINPROGRESS) return errno;
        if (!waitFor(fd.get(), POLLOUT, deadline, address)) return -1;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
        if (error != 0) return error;
    }
    // Instrument messages are small and each waits for its reply: send at once.
    const int on = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    out = std::move(fd);
    return 0;
}

// A non-blocking connection; empty when refused, with `refusedBy` set.
unique_fd connectNonBlocking(const TcpAddress& tcp, const std::string& address, LONG timeoutMs,
                             std::string& refusedBy) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    AddressList list;
    const std::string port = std::to_string(tcp.port);
    const int found = ::getaddrinfo(tcp.host.c_str(), port.c_str(), &hints, &list.head);
    if (found == EAI_NONAME || found == EAI_NODATA || found == EAI_FAIL || found == EAI_AGAIN ||
        found == EAI_ADDRFAMILY)
        raise(Fault::UnknownHost, address, "\"" + tcp.host + "\" (" + gai_strerror(found) + ")");
    if (found != 0) raise(Fault::Io, address, std::string("resolving: ") + gai_strerror(found));

    const Deadline deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int lastError = 0;
    std::string lastEndpoint;
    for (const addrinfo* ai = list.head; ai; ai = ai->ai_next) {
        unique_fd fd;
        lastError = tryConnect(ai, deadline, address, fd);
        lastEndpoint = endpoint(ai->ai_addr);
        if (lastError == 0) return fd;
        if (lastError == -1)
            raise(Fault::Timeout, address,
                  std::to_string(timeoutMs) + " ms connecting to " + lastEndpoint);
    }
    if (lastError == ECONNREFUSED) {
        refusedBy = lastEndpoint;
        return unique_fd();
    }
    raise(Fault::Io, address, "connecting to " + lastEndpoint + ": " + systemText(lastError));
}

}  // namespace

std::unique_ptr<Channel> connectSocket(const TcpAddress& tcp, const std::string& address,
                                       LONG timeoutMs) {
    std::string refusedBy;
    unique_fd fd = connectNonBlocking(tcp, address, timeoutMs, refusedBy);
    if (!fd) raise(Fault::Refused, address, refusedBy);
    return std::make_unique<DescriptorChannel>(std::move(fd), address, true);
}

unique_fd connectBlocking(const TcpAddress& tcp, const std::string& address, LONG timeoutMs,
                          std::string& refusedBy) {
    unique_fd fd = connectNonBlocking(tcp, address, timeoutMs, refusedBy);
    if (fd) ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace qf::sessions
