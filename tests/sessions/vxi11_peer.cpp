#include "tests/sessions/vxi11_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "local_portmapper.h"
#include "rpc_records.h"
#include "tests/support/loopback_peer.h"

namespace qf::sessions_test {

namespace {

template <class Result>
std::string reply(std::uint32_t xid, bool_t (*encode)(XDR*, Result*), Result result) {
    return rpc::successReply(xid, reinterpret_cast<xdrproc_t>(encode), &result);
}

// The arguments of a call, decoded by `decode` and freed when this goes.
template <class Args>
struct Decoded {
    Decoded(const rpc::Call& call, bool_t (*decode)(XDR*, Args*))
        : proc(reinterpret_cast<xdrproc_t>(decode)), ok(rpc::decodeArguments(call, proc, &args)) {}
    ~Decoded() { rpc::freeArguments(proc, &args); }
    Args args{};
    xdrproc_t proc;
    bool ok;
};

}  // namespace

bool portmapperReachable() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = test::loopbackAddress(111);
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

Vxi11Peer::Vxi11Peer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = test::loopbackAddress(0);
    socklen_t size = sizeof a;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        failure_ = "cannot listen on 127.0.0.1";
        return;
    }
    port_ = ntohs(a.sin_port);
    if (!rpc::registerPort(DEVICE_CORE, DEVICE_CORE_VERSION, port_)) {
        failure_ = "the portmapper refused the registration";
        return;
    }
    registered_ = true;
    thread_ = std::thread([this] { run(); });
}

Vxi11Peer::~Vxi11Peer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (registered_) rpc::unregisterPort(DEVICE_CORE, DEVICE_CORE_VERSION);
    if (listener_ >= 0) ::close(listener_);
}

void Vxi11Peer::setMaxRecvSize(u_long size) {
    std::lock_guard held(lock_);
    maxRecvSize_ = size;
}
void Vxi11Peer::setWriteLimit(u_long bytes) {
    std::lock_guard held(lock_);
    writeLimit_ = bytes;
}
void Vxi11Peer::failNext(u_long procedure, long error) {
    std::lock_guard held(lock_);
    failures_[procedure].push_back(error);
}
void Vxi11Peer::silenceNext(u_long procedure) {
    failNext(procedure, -1);
}
void Vxi11Peer::queueRead(ScriptedRead read) {
    std::lock_guard held(lock_);
    reads_.push_back(std::move(read));
}
std::vector<ReceivedWrite> Vxi11Peer::writes() {
    std::lock_guard held(lock_);
    return writes_;
}
std::vector<ReadRequest> Vxi11Peer::readRequests() {
    std::lock_guard held(lock_);
    return readRequests_;
}
std::vector<u_long> Vxi11Peer::calls() {
    std::lock_guard held(lock_);
    return calls_;
}
unsigned Vxi11Peer::connections() {
    std::lock_guard held(lock_);
    return connections_;
}

void Vxi11Peer::run() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        {
            std::lock_guard held(lock_);
            ++connections_;
        }
        serveConnection(fd);
        ::close(fd);
    }
}

void Vxi11Peer::serveConnection(int fd) {
    rpc::RecordReader reader(1 << 24);
    char buffer[64 * 1024];
    while (!stopping_) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0 || !reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)))) return;
        while (std::optional<std::string> record = reader.next()) {
            const std::string out = answer(*record);
            if (!out.empty() && ::send(fd, out.data(), out.size(), MSG_NOSIGNAL) < 0) return;
        }
    }
}

std::string Vxi11Peer::answer(const std::string& record) {
    const std::optional<rpc::Call> call = rpc::parseCall(record);
    if (!call) return {};
    std::lock_guard held(lock_);
    calls_.push_back(call->procedure);
    long error = 0;
    if (auto f = failures_.find(call->procedure); f != failures_.end() && !f->second.empty()) {
        error = f->second.front();
        f->second.pop_front();
        if (error < 0) return {};  // silent
    }
    const std::uint32_t xid = call->xid;
    switch (call->procedure) {
        case create_link: {
            Decoded<Create_LinkParms> in(*call, xdr_Create_LinkParms);
            Create_LinkResp out{};
            out.error = error;
            out.lid = 7;
            out.maxRecvSize = maxRecvSize_;
            return reply(xid, xdr_Create_LinkResp, out);
        }
        case device_write: {
            Decoded<Device_WriteParms> in(*call, xdr_Device_WriteParms);
            Device_WriteResp out{};
            out.error = error;
            if (error == 0) {
                const u_long taken = std::min<u_long>(in.args.data.data_len, writeLimit_);
                const bool whole = taken == in.args.data.data_len;
                writes_.push_back(
                    {std::string(in.args.data.data_val, taken), whole && (in.args.flags & 8) != 0});
                out.size = taken;
            }
            return reply(xid, xdr_Device_WriteResp, out);
        }
        case device_read: {
            Decoded<Device_ReadParms> in(*call, xdr_Device_ReadParms);
            readRequests_.push_back({in.args.requestSize, in.args.flags, in.args.termChar});
            Device_ReadResp out{};
            ScriptedRead read{15, 0, {}};
            if (error == 0 && !reads_.empty()) {
                read = std::move(reads_.front());
                reads_.pop_front();
            }
            out.error = error ? error : read.error;
            out.reason = read.reason;
            out.data.data_len = static_cast<u_int>(read.data.size());
            out.data.data_val = read.data.data();
            return reply(xid, xdr_Device_ReadResp, out);
        }
        case device_readstb: {
            Device_ReadStbResp out{};
            out.error = error;
            out.stb = 0x50;
            return reply(xid, xdr_Device_ReadStbResp, out);
        }
        default: {
            Device_Error out{};
            out.error = error;
            return reply(xid, xdr_Device_Error, out);
        }
    }
}

}  // namespace qf::sessions_test
