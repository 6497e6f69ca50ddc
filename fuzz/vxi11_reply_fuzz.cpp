// The VXI-11 link fed fuzzed replies: an in-process peer on the other end of
// a socket pair reads each call the link makes and answers it as the input
// says (a well-formed reply header with fuzzed results, error codes, reasons
// and lengths that may lie; a header gone wrong; or a closed connection).
// The first byte says how many operations run, the next ones which (reads
// and writes of fuzzed sizes, clear, status byte, trigger); the rest is the
// peer's script. Every operation must succeed or fail with a session failure
// in words; a read hands out no more than it was asked, with one of the
// three statuses. Anything else aborts; a hang or an unbounded allocation
// is the fuzzer's to see.
#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "session_error.h"
#include "vxi11_link.h"
// After the platform's headers, which define TRUE and FALSE without asking.
#include <arpa/inet.h>
#include <rpc/rpc.h>

#include "rpc_records.h"
#include "vxi11.h"

namespace {

using namespace qf::sessions;

[[noreturn]] void failure(const char* what) {
    std::fprintf(stderr, "vxi11 reply: %s\n", what);
    std::abort();
}

// The peer's script, shared by the connections one after another.
class Script {
  public:
    Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() {
        std::lock_guard held(lock_);
        return at_ >= size_;
    }
    std::uint8_t byte() {
        std::lock_guard held(lock_);
        return at_ < size_ ? data_[at_++] : 0;
    }
    std::string bytes(std::size_t n) {
        std::lock_guard held(lock_);
        n = std::min(n, size_ - std::min(at_, size_));
        std::string out(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return out;
    }

  private:
    std::mutex lock_;
    const std::uint8_t* data_;
    std::size_t size_, at_ = 0;
};

void appendWord(std::string& out, std::uint32_t v) {
    const std::uint32_t n = htonl(v);
    out.append(reinterpret_cast<const char*>(&n), 4);
}

std::string marked(const std::string& record) {
    std::string out;
    appendWord(out, 0x80000000u | static_cast<std::uint32_t>(record.size()));
    return out + record;
}

// Answers calls on `fd` from the script until it runs out or says to close.
void servePeer(int fd, Script& script) {
    qf::rpc::RecordReader reader(1 << 22);
    char buffer[64 * 1024];
    for (;;) {
        std::optional<std::string> record;
        while (!(record = reader.next())) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0 || !reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)))) {
                ::close(fd);
                return;
            }
        }
        const std::optional<qf::rpc::Call> call = qf::rpc::parseCall(*record);
        if (!call || script.empty()) break;
        std::string reply;
        appendWord(reply, call->xid);
        const std::uint8_t mode = script.byte() % 4;
        if (mode == 3) break;
        if (mode == 2) {  // a header gone wrong, then the connection closes
            reply += script.bytes(script.byte() % 24);
            const std::string out = marked(reply);
            ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            break;
        }
        for (const std::uint32_t word : {1u, 0u, 0u, 0u, 0u}) appendWord(reply, word);
        if (mode == 0) {
            reply += script.bytes(script.byte());
        } else {
            static constexpr std::uint32_t codes[] = {0, 0, 0, 4, 11, 15, 17, 23, 99, 3};
            appendWord(reply, codes[script.byte() % std::size(codes)]);
            appendWord(reply, script.byte() % 8);
            std::uint32_t length = 0;
            for (int i = 0; i < 4; ++i) length = length << 8 | script.byte();
            appendWord(reply, length);
            std::string data = script.bytes(std::min<std::uint32_t>(length, 2048));
            data.resize((data.size() + 3) & ~std::size_t{3}, '\0');
            reply += data;
        }
        const std::string out = marked(reply);
        if (::send(fd, out.data(), out.size(), MSG_NOSIGNAL) < 0) break;
    }
    ::close(fd);
}

// Connections to the peer, each served on a thread of its own; four at most.
class Peer {
  public:
    explicit Peer(Script& script) : script_(script) {}
    ~Peer() {
        for (std::thread& t : threads_) t.join();
    }
    CLIENT* connect() {
        if (threads_.size() >= 4) return nullptr;
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
        sockaddr_un self{};
        self.sun_family = AF_UNIX;
        netbuf address{sizeof self, sizeof self, &self};
        CLIENT* client = clnt_vc_create(ends[0], &address, DEVICE_CORE, DEVICE_CORE_VERSION, 0, 0);
        if (!client) {
            ::close(ends[0]);
            ::close(ends[1]);
            return nullptr;
        }
        clnt_control(client, CLSET_FD_CLOSE, nullptr);
        threads_.emplace_back(servePeer, ends[1], std::ref(script_));
        return client;
    }

  private:
    Script& script_;
    std::vector<std::thread> threads_;
};

void expectSessionFailure(const session_error& e) {
    const HRESULT hr = e.result();
    if (hr != QF_E_SESSION_TIMEOUT && hr != QF_E_SESSION_NOT_FOUND && hr != QF_E_SESSION_IO &&
        hr != QF_E_SESSION_CLOSED)
        failure("a failure of another kind");
    if (std::string_view(e.what()).empty()) failure("a failure that says nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t operations = std::min<std::size_t>((data[0] & 0x7F) % 6 + 1, size - 1);
    const std::uint8_t* ops = data + 1;
    Script script(data + 1 + operations, size - 1 - operations);
    SessionSettings settings;
    settings.timeoutMs = 50;
    settings.termCharEnabled = data[0] & 0x80;
    Peer peer(script);
    std::unique_ptr<MessageLink> link;
    try {
        link = connectVxi11({"fuzz", "inst0"}, "vxi11://fuzz/inst0", settings,
                            [&peer](const SessionSettings&) { return peer.connect(); });
    } catch (const session_error& e) {
        expectSessionFailure(e);
    }
    for (std::size_t i = 0; link && i < operations; ++i) {
        const std::size_t amount = ops[i] / 5;
        try {
            switch (ops[i] % 5) {
                case 0: {
                    const std::size_t count = amount * 331 + 1;
                    const Received got = link->read(count, settings);
                    if (got.bytes.size() > count) failure("a read handed out more than asked");
                    if (got.status != QF_STATUS_END && got.status != QF_STATUS_TERMINATION_CHAR &&
                        got.status != QF_STATUS_MAX_COUNT_READ)
                        failure("a read status of another kind");
                    break;
                }
                case 1:
                    link->write(std::string(amount * 13, 'w'), amount % 2, settings);
                    break;
                case 2:
                    link->clear(settings);
                    break;
                case 3:
                    link->readStatusByte(settings);
                    break;
                default:
                    link->trigger(settings);
                    break;
            }
        } catch (const session_error& e) {
            expectSessionFailure(e);
        }
    }
    link.reset();  // before the peer's threads are joined: it closes their connections
    return 0;
}
