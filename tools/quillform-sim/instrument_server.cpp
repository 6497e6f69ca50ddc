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
#include <vector>

#include "quillform/simulated_instrument.h"

namespace qf::tools {

namespace {

using Clock = SimulatedInstrument::Clock;

int stopWrite = -1;  // the signal handler's end of the stop pipe

extern "C" void onStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopWrite, &byte, 1);
}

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

struct Client {
    explicit Client(int fd) : fd(fd) {}
    Fd fd;
    SimulatedInstrument instrument;
};

// Sends what the instrument has ready without waiting; false when the
// client is gone.
bool flush(Client& c) {
    for (std::string_view ready; !(ready = c.instrument.ready(Clock::now())).empty();) {
        const ssize_t n =
            ::send(c.fd.get(), ready.data(), ready.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.instrument.consume(static_cast<std::size_t>(n));
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }
    return true;
}

// Takes what the client sent; false when it closed or failed.
bool take(Client& c) {
    static char buffer[64 * 1024];
    const ssize_t n = ::recv(c.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
        c.instrument.receive(std::string_view(buffer, static_cast<std::size_t>(n)));
        return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

// The poll time-out: until the earliest reply that is waiting becomes ready.
int pollTimeout(const std::vector<std::unique_ptr<Client>>& clients) {
    Clock::time_point next = Clock::time_point::max();
    for (const auto& c : clients)
        if (c->instrument.ready(Clock::now()).empty())  // a ready reply waits for POLLOUT instead
            next = std::min(next, c->instrument.nextReady());
    if (next == Clock::time_point::max()) return -1;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    return ms < 0 ? 0 : ms > 60000 ? 60000 : static_cast<int>(ms);
}

std::string printable(const sockaddr_storage& a) {
    char host[INET6_ADDRSTRLEN] = "?";
    if (a.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(a);
        inet_ntop(AF_INET6, &in6.sin6_addr, host, sizeof host);
        return "tcp://[" + std::string(host) + "]:" + std::to_string(ntohs(in6.sin6_port));
    }
    const auto& in = reinterpret_cast<const sockaddr_in&>(a);
    inet_ntop(AF_INET, &in.sin_addr, host, sizeof host);
    return "tcp://" + std::string(host) + ":" + std::to_string(ntohs(in.sin_port));
}

int fail(const std::string& what) {
    std::fprintf(stderr, "quillform-sim: %s\n", what.c_str());
    return 1;
}

}  // namespace

int serve(const ServerSettings& settings) {
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(settings.port);
    if (::getaddrinfo(settings.bindAddress.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return fail("cannot listen on \"" + settings.bindAddress +
                    "\": give a numeric IPv4 or IPv6 address");
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> list(found, freeaddrinfo);
    const Fd listener(::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int on = 1;
    ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (listener.get() < 0 || ::bind(listener.get(), found->ai_addr, found->ai_addrlen) != 0 ||
        ::listen(listener.get(), 16) != 0)
        return fail("cannot listen on " + settings.bindAddress + " port " + port + ": " +
                    std::strerror(errno));
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &size);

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

    std::printf("listening on %s\n", printable(bound).c_str());
    std::fflush(stdout);

    std::vector<std::unique_ptr<Client>> clients;
    std::vector<pollfd> polled;
    for (;;) {
        polled.assign({{stopRead.get(), POLLIN, 0}, {listener.get(), POLLIN, 0}});
        for (const auto& c : clients) {
            const bool pending = !c->instrument.ready(Clock::now()).empty();
            polled.push_back(
                {c->fd.get(), static_cast<short>(POLLIN | (pending ? POLLOUT : 0)), 0});
        }
        if (::poll(polled.data(), polled.size(), pollTimeout(clients)) < 0 && errno != EINTR)
            return fail(std::string("poll: ") + std::strerror(errno));
        if (polled[0].revents) break;

        // Each client is served on its own: one that fails is dropped alone.
        std::vector<std::unique_ptr<Client>> kept;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            bool alive = true;
            try {
                if (polled[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) alive = take(*clients[i]);
                alive = alive && flush(*clients[i]);
            } catch (...) {
                alive = false;  // out of memory for this client's request, say
            }
            if (alive) kept.push_back(std::move(clients[i]));
        }
        clients = std::move(kept);

        if (polled[1].revents & POLLIN) {
            const int fd =
                ::accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0 && clients.size() >= settings.maxClients) {
                ::close(fd);  // full: the client sees the connection closed at once
            } else if (fd >= 0) {
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                clients.push_back(std::make_unique<Client>(fd));
            }
        }
    }
    return 0;
}

}  // namespace qf::tools
