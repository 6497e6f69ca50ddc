#include "instrument_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "portmapper_registration.h"
#include "raw_connection.h"
#include "vxi11_connection.h"

namespace qf::tools {

namespace {

int stopWrite = -1;  // the signal handler's end of the stop pipe

extern "C" void onStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopWrite, &byte, 1);
}

// A listening socket and the kind of connection it makes.
struct Listener {
    Fd fd;
    std::unique_ptr<Connection> (*accepted)(int fd);
};

template <class Kind>
std::unique_ptr<Connection> make(int fd) {
    return std::make_unique<Kind>(fd);
}

// The poll time-out: until the earliest connection has something to do.
int pollTimeout(const std::vector<std::unique_ptr<Connection>>& connections) {
    Clock::time_point next = Clock::time_point::max();
    for (const auto& c : connections) next = std::min(next, c->wakeAt());
    if (next == Clock::time_point::max()) return -1;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    return ms < 0 ? 0 : ms > 60000 ? 60000 : static_cast<int>(ms);
}

// The bound address as ADDRESS and PORT ("[...]" around an IPv6 address).
std::pair<std::string, unsigned short> printable(const sockaddr_storage& a) {
    char host[INET6_ADDRSTRLEN] = "?";
    if (a.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(a);
        inet_ntop(AF_INET6, &in6.sin6_addr, host, sizeof host);
        return {"[" + std::string(host) + "]", ntohs(in6.sin6_port)};
    }
    const auto& in = reinterpret_cast<const sockaddr_in&>(a);
    inet_ntop(AF_INET, &in.sin_addr, host, sizeof host);
    return {host, ntohs(in.sin_port)};
}

int fail(const std::string& what) {
    std::fprintf(stderr, "quillform-sim: %s\n", what.c_str());
    return 1;
}

// A socket listening on the address and port; its bound address, or the failure in words.
std::optional<Fd> listenOn(const std::string& address, unsigned short port, sockaddr_storage& bound,
                           std::string& failure) {
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        failure = "cannot listen on \"" + address + "\": give a numeric IPv4 or IPv6 address";
        return std::nullopt;
    }
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> list(found, freeaddrinfo);
    Fd listener(::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int on = 1;
    ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (listener.get() < 0 || ::bind(listener.get(), found->ai_addr, found->ai_addrlen) != 0 ||
        ::listen(listener.get(), 16) != 0) {
        failure = "cannot listen on " + address + " port " + service + ": " + std::strerror(errno);
        return std::nullopt;
    }
    socklen_t size = sizeof bound;
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &size);
    return listener;
}

}  // namespace

int serve(const ServerSettings& settings) {
    std::vector<Listener> listeners;
    std::string failure;
    sockaddr_storage rawBound{}, vxiBound{};
    std::optional<Fd> raw = listenOn(settings.bindAddress, settings.port, rawBound, failure);
    if (!raw) return fail(failure);
    listeners.push_back({std::move(*raw), make<RawConnection>});
    std::unique_ptr<PortmapperRegistration> registration;
    if (settings.vxi11) {
        std::optional<Fd> vxi =
            listenOn(settings.bindAddress, settings.vxi11Port, vxiBound, failure);
        if (!vxi) return fail(failure);
        listeners.push_back({std::move(*vxi), make<Vxi11Connection>});
        registration = std::make_unique<PortmapperRegistration>(printable(vxiBound).second);
        if (!registration->error().empty()) return fail("VXI-11: " + registration->error());
    }

    int stop[2];
    if (::pipe2(stop, O_CLOEXEC | O_NONBLOCK) != 0) return fail(std::strerror(errno));
    const Fd stopRead(stop[0]), stopWriteEnd(stop[1]);
    stopWrite = stop[1];
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    const auto [host, port] = printable(rawBound);
    std::printf("listening on tcp://%s:%u\n", host.c_str(), port);
    if (settings.vxi11) std::printf("listening on vxi11://%s/inst0\n", host.c_str());
    std::fflush(stdout);

    std::vector<std::unique_ptr<Connection>> connections;
    std::vector<pollfd> polled;
    for (;;) {
        polled.assign({{stopRead.get(), POLLIN, 0}});
        for (const Listener& l : listeners) polled.push_back({l.fd.get(), POLLIN, 0});
        const Clock::time_point now = Clock::now();
        for (const auto& c : connections) polled.push_back({c->fd(), c->events(now), 0});
        if (::poll(polled.data(), polled.size(), pollTimeout(connections)) < 0 && errno != EINTR)
            return fail(std::string("poll: ") + std::strerror(errno));
        if (polled[0].revents) break;

        // Each connection is served on its own: one that fails is dropped alone.
        const std::size_t first = 1 + listeners.size();
        std::vector<std::unique_ptr<Connection>> kept;
        for (std::size_t i = 0; i < connections.size(); ++i) {
            bool alive = true;
            try {
                alive = connections[i]->serve(polled[first + i].revents, Clock::now());
            } catch (...) {
                alive = false;  // out of memory for this client's request, say
            }
            if (alive) kept.push_back(std::move(connections[i]));
        }
        connections = std::move(kept);

        for (std::size_t l = 0; l < listeners.size(); ++l) {
            if (!(polled[1 + l].revents & POLLIN)) continue;
            const int fd =
                ::accept4(listeners[l].fd.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0 && connections.size() >= settings.maxClients) {
                ::close(fd);  // full: the client sees the connection closed at once
            } else if (fd >= 0) {
                const int on = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                connections.push_back(listeners[l].accepted(fd));
            }
        }
    }
    return 0;
}

}  // namespace qf::tools
