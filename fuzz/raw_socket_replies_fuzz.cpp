// The raw-socket session's reply path, read through the formatted I/O
// object's read members: a tcp:// session opened on a listener of this
// process on 127.0.0.1, whose peer thread answers with the input's bytes in
// pieces, with pauses, and may close. Every session wait has a short time
// limit, so each call ends; it must end with a result of the promised shape
// or a failure, within a bound. Crashes, leaks, hangs and memory beyond what
// the input justifies are libFuzzer's and the sanitizers' to see.
//
// The input:
//   byte 0       bits 0-1: the time limit, an index into timeouts;
//                bit 2: the termination character off; bits 3-4: which one,
//                an index into termChars
//   byte 1       number of calls, 1 + (b % 4)
//   two bytes per call:
//     the call byte of fuzz/read_call.h
//     bits 0-1   0 that read member, 1 FlushRead, 2 ReadStatusByte, 3 Clear
//   1 byte       the read buffer's size: 0 leaves 1000, any other is the size
//   then the peer's steps until the input ends, each one byte:
//     bits 0-1   0: send the next n bytes, n the byte after this one;
//                1: pause for bits 2-6 milliseconds (at most 200 ms in all);
//                2: close the connection; 3: shut down the sending side only
//   Steps used up without a close, the peer stays until the session closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "fuzz/read_call.h"
#include "quillform/sessions.h"

namespace {

using namespace qf;
using qf::fuzz::broken;
using Clock = std::chrono::steady_clock;

constexpr LONG timeouts[4] = {1, 5, 15, 30};
constexpr BYTE termChars[4] = {'\n', '\r', ';', 0};
constexpr std::chrono::milliseconds pauseBudget{200};
// A call may take its time limit once per reply piece and a little more; far
// more than that is a wait nobody bounded.
constexpr std::chrono::seconds callBound{3};

// Takes what the session sends until it closes its end (or a while has passed).
void awaitClose(int fd) {
    const auto giveUp = Clock::now() + callBound * 5;
    char scrap[512];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) < 0 || Clock::now() > giveUp) return;
        if (!p.revents) continue;
        const ssize_t n = ::recv(fd, scrap, sizeof scrap, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return;
    }
}

// A descriptor of the peer's, closed once.
class PeerSocket {
  public:
    explicit PeerSocket(int fd) : fd_(fd) {}
    PeerSocket(PeerSocket&& that) noexcept : fd_(that.fd_) { that.fd_ = -1; }
    PeerSocket& operator=(PeerSocket&&) = delete;
    ~PeerSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// The listener the sessions connect to, for the whole run: 127.0.0.1, a free port.
class Listener {
  public:
    Listener() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(socket_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(socket_.get(), 8) != 0 ||
            ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&a), &size) != 0)
            broken("a listener on 127.0.0.1");
        address_ = "tcp://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    }
    const std::string& address() const { return address_; }
    // The next connection made to it, or -1 when none comes within `ms`.
    int accept(int ms) const {
        pollfd p{socket_.get(), POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return -1;
        return ::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC);
    }
    // Closes connections left from an input whose session did not open.
    void dropWaiting() const {
        for (int fd; (fd = accept(0)) >= 0;) ::close(fd);
    }

  private:
    PeerSocket socket_;
    std::string address_;
};

// The peer: runs its steps on its connection, then closes it.
void servePeer(PeerSocket fd, std::string_view steps) {
    std::chrono::milliseconds paused{0};
    for (std::size_t at = 0; at < steps.size();) {
        const auto step = static_cast<std::uint8_t>(steps[at++]);
        switch (step & 3) {
            case 0: {
                const std::size_t n =
                    at < steps.size() ? static_cast<std::uint8_t>(steps[at++]) : 0;
                const std::string_view piece = steps.substr(at, n);
                at += piece.size();
                // The session may be gone already: a failed send ends nothing.
                for (std::string_view left = piece; !left.empty();) {
                    const ssize_t sent = ::send(fd.get(), left.data(), left.size(), MSG_NOSIGNAL);
                    if (sent <= 0) return;
                    left.remove_prefix(static_cast<std::size_t>(sent));
                }
                break;
            }
            case 1: {
                const std::chrono::milliseconds pause{(step >> 2) & 31};
                if (paused + pause > pauseBudget) break;
                paused += pause;
                std::this_thread::sleep_for(pause);
                break;
            }
            case 2:
                return;
            case 3:
                ::shutdown(fd.get(), SHUT_WR);
                break;
        }
    }
    awaitClose(fd.get());
}

void callOnce(FormattedIO& io, SessionControl& control, std::uint8_t call, std::uint8_t kind) {
    switch (kind & 3) {
        case 0:
            fuzz::readOnce(io, call, nullptr);
            return;
        case 1:
            io.FlushRead();
            break;
        case 2: {
            SHORT status = -1;
            const HRESULT hr = control.ReadStatusByte(&status);
            if (SUCCEEDED(hr) && (status < 0 || status > 255)) broken("a status byte out of range");
            break;
        }
        case 3:
            control.Clear();
            break;
    }
    test::TakeThreadError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t calls = 1 + data[1] % 4;
    if (size < 3 + 2 * calls) return 0;
    const std::string options = "timeout=" + std::to_string(timeouts[data[0] & 3]) +
                                "&termchar-enabled=" + ((data[0] & 4) ? "0" : "1") +
                                "&termchar=" + std::to_string(termChars[(data[0] >> 3) & 3]);
    const std::uint8_t* program = data + 2;
    const std::uint8_t bufferSize = data[2 + 2 * calls];
    const std::string_view steps(reinterpret_cast<const char*>(data) + 3 + 2 * calls,
                                 size - 3 - 2 * calls);

    static const Listener listener;
    listener.dropWaiting();
    com_ptr<MessageResource> session;
    if (FAILED(QfOpenSession(listener.address().c_str(), options.c_str(), session.put()))) {
        test::TakeThreadError();  // a connection that took longer than the time limit
        return 0;
    }
    PeerSocket connection(listener.accept(2000));
    if (connection.get() < 0) broken("a session whose connection never came");
    std::thread peer(servePeer, std::move(connection), steps);

    {
        const com_ptr<SessionControl> control = controlOf(session);
        com_ptr<FormattedIO> io = test::CreateFormattedIO();
        if (!control || !io || io->putref_IO(session.get()) != S_OK) broken("attaching the session");
        if (bufferSize != 0 && io->SetBufferSize(QF_BUFFER_READ, bufferSize) != S_OK)
            broken("resizing the read buffer");
        for (std::size_t i = 0; i < calls; ++i) {
            const auto began = Clock::now();
            callOnce(*io.get(), *control.get(), program[2 * i], program[2 * i + 1]);
            if (Clock::now() - began > callBound) broken("a call that outlived every time limit");
        }
        io->putref_IO(nullptr);
    }
    session.reset();  // closes the connection: a peer still sending stops
    peer.join();
    return 0;
}
