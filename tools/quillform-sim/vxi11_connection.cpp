#include "vxi11_connection.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace qf::tools {

namespace {

// Error codes, flags and the reasons a read ends, as the protocol numbers them.
constexpr long noError = 0, deviceNotAccessible = 3, invalidLink = 4, parameterError = 5,
               outOfResources = 9, noLockHeld = 12, ioTimeout = 15, invalidAddress = 21;
constexpr long flagEnd = 8, flagTermCharSet = 0x80;
constexpr long reasonRequestCount = 1, reasonChr = 2, reasonEnd = 4;
// Links one connection may hold at once.
constexpr std::size_t maxLinks = 16;

std::atomic<Device_Link> nextLink{1};

// One row of the procedures' table: decodes the arguments (a variable-length
// field's length is checked against the bytes that follow it first, so that
// no length a client claims is allocated unchecked), runs the procedure, and
// queues its reply unless it waits.
struct Procedure {
    u_long number;
    bool (*run)(Vxi11Connection& connection, const rpc::Call& call);
};

template <class Args, class Result, bool_t (*decode)(XDR*, Args*), bool_t (*encode)(XDR*, Result*),
          std::optional<Result> (Vxi11Connection::*procedure)(const Args&, std::uint32_t),
          int lengthAt = -1>
bool runProcedure(Vxi11Connection& connection, const rpc::Call& call) {
    if constexpr (lengthAt >= 0) {
        const std::string_view a = call.arguments;
        if (a.size() < lengthAt + 4u) return false;
        std::uint32_t length;
        std::memcpy(&length, a.data() + lengthAt, 4);
        if (ntohl(length) > a.size() - lengthAt - 4) return false;
    }
    Args args{};
    const auto decoder = reinterpret_cast<xdrproc_t>(decode);
    const bool decoded = rpc::decodeArguments(call, decoder, &args);
    if (decoded) {
        std::optional<Result> result = (connection.*procedure)(args, call.xid);
        if (result)
            connection.queue(
                rpc::successReply(call.xid, reinterpret_cast<xdrproc_t>(encode), &*result));
    }
    rpc::freeArguments(decoder, &args);
    return decoded;
}

using C = Vxi11Connection;
constexpr std::array<Procedure, 11> procedures{{
    {create_link, runProcedure<Create_LinkParms, Create_LinkResp, xdr_Create_LinkParms,
                               xdr_Create_LinkResp, &C::createLink, 12>},
    {device_write, runProcedure<Device_WriteParms, Device_WriteResp, xdr_Device_WriteParms,
                                xdr_Device_WriteResp, &C::write, 16>},
    {device_read, runProcedure<Device_ReadParms, Device_ReadResp, xdr_Device_ReadParms,
                               xdr_Device_ReadResp, &C::read>},
    {device_readstb, runProcedure<Device_GenericParms, Device_ReadStbResp, xdr_Device_GenericParms,
                                  xdr_Device_ReadStbResp, &C::readStatusByte>},
    {device_trigger, runProcedure<Device_GenericParms, Device_Error, xdr_Device_GenericParms,
                                  xdr_Device_Error, &C::trigger>},
    {device_clear, runProcedure<Device_GenericParms, Device_Error, xdr_Device_GenericParms,
                                xdr_Device_Error, &C::clear>},
    {device_remote, runProcedure<Device_GenericParms, Device_Error, xdr_Device_GenericParms,
                                 xdr_Device_Error, &C::remoteOrLocal>},
    {device_local, runProcedure<Device_GenericParms, Device_Error, xdr_Device_GenericParms,
                                xdr_Device_Error, &C::remoteOrLocal>},
    {device_lock, runProcedure<Device_LockParms, Device_Error, xdr_Device_LockParms,
                               xdr_Device_Error, &C::lock>},
    {device_unlock,
     runProcedure<Device_Link, Device_Error, xdr_Device_Link, xdr_Device_Error, &C::unlock>},
    {destroy_link,
     runProcedure<Device_Link, Device_Error, xdr_Device_Link, xdr_Device_Error, &C::destroyLink>},
}};

// The devices served: inst0, inst1, ...
bool isInstrumentName(const char* name) {
    const std::string_view n = name ? name : "";
    return n.size() > 4 && n.substr(0, 4) == "inst" &&
           n.find_first_not_of("0123456789", 4) == std::string_view::npos;
}

Device_Error errorOf(long code) {
    Device_Error e{};
    e.error = code;
    return e;
}

}  // namespace

Vxi11Connection::Vxi11Connection(int fd) : Connection(fd), reader_(maxRecvSize + 4096) {}

Vxi11Connection::Link* Vxi11Connection::find(Device_Link lid) {
    const auto it = links_.find(lid);
    return it == links_.end() ? nullptr : it->second.get();
}

std::optional<Create_LinkResp> Vxi11Connection::createLink(const Create_LinkParms& parms,
                                                           std::uint32_t) {
    Create_LinkResp resp{};
    resp.maxRecvSize = maxRecvSize;
    resp.abortPort = 0;  // no abort channel is served
    if (!isInstrumentName(parms.device)) {
        resp.error = invalidAddress;
    } else if (links_.size() >= maxLinks) {
        resp.error = outOfResources;
    } else {
        resp.lid = nextLink++;
        auto link = std::make_unique<Link>();
        link->locked = parms.lockDevice;
        links_.emplace(resp.lid, std::move(link));
    }
    return resp;
}

std::optional<Device_WriteResp> Vxi11Connection::write(const Device_WriteParms& parms,
                                                       std::uint32_t) {
    Device_WriteResp resp{};
    Link* link = find(parms.lid);
    if (!link) {
        resp.error = invalidLink;
    } else if (parms.data.data_len > maxRecvSize) {
        resp.error = parameterError;
    } else {
        const std::string_view data(parms.data.data_val, parms.data.data_len);
        link->instrument.receive(data);
        // END ends the message, line feed or not.
        if ((parms.flags & flagEnd) && (data.empty() || data.back() != '\n'))
            link->instrument.receive("\n");
        resp.size = parms.data.data_len;
    }
    return resp;
}

std::optional<Device_ReadResp> Vxi11Connection::read(const Device_ReadParms& parms,
                                                     std::uint32_t xid) {
    if (!find(parms.lid)) {
        Device_ReadResp resp{};
        resp.error = invalidLink;
        return resp;
    }
    pending_ = PendingRead{
        xid, parms,
        Clock::now() + std::chrono::milliseconds(std::min<u_long>(parms.io_timeout, 0x7FFFFFFF))};
    settleRead(Clock::now());
    return std::nullopt;  // settleRead queued the reply, or it waits
}

void Vxi11Connection::settleRead(Clock::time_point now) {
    if (!pending_) return;
    const PendingRead& p = *pending_;
    Link* link = find(p.parms.lid);
    Device_ReadResp resp{};
    std::string_view ready = link ? link->instrument.ready(now) : std::string_view();
    if (link && ready.empty() && now < p.deadline) return;  // nothing yet: wait
    if (!link) {
        resp.error = invalidLink;
    } else if (ready.empty()) {
        resp.error = ioTimeout;
    } else {
        std::size_t n = std::min<std::size_t>(ready.size(), p.parms.requestSize);
        if (p.parms.flags & flagTermCharSet)
            if (const void* at = std::memchr(ready.data(), p.parms.termChar, n)) {
                n = static_cast<const char*>(at) - ready.data() + 1;
                resp.reason |= reasonChr;
            }
        if (n == ready.size()) resp.reason |= reasonEnd;  // each reply is one response
        if (n == p.parms.requestSize) resp.reason |= reasonRequestCount;
        resp.data.data_len = static_cast<u_int>(n);
        resp.data.data_val = const_cast<char*>(ready.data());
    }
    queue(rpc::successReply(p.xid, reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), &resp));
    if (link) link->instrument.consume(resp.data.data_len);
    pending_.reset();
}

std::optional<Device_ReadStbResp> Vxi11Connection::readStatusByte(const Device_GenericParms& parms,
                                                                  std::uint32_t) {
    Device_ReadStbResp resp{};
    if (Link* link = find(parms.lid))
        resp.stb = link->instrument.statusByte();
    else
        resp.error = invalidLink;
    return resp;
}

std::optional<Device_Error> Vxi11Connection::trigger(const Device_GenericParms& parms,
                                                     std::uint32_t) {
    Link* link = find(parms.lid);
    if (link) link->instrument.trigger();
    return errorOf(link ? noError : invalidLink);
}

std::optional<Device_Error> Vxi11Connection::clear(const Device_GenericParms& parms,
                                                   std::uint32_t) {
    Link* link = find(parms.lid);
    if (link) link->instrument.deviceClear();
    return errorOf(link ? noError : invalidLink);
}

std::optional<Device_Error> Vxi11Connection::remoteOrLocal(const Device_GenericParms& parms,
                                                           std::uint32_t) {
    return errorOf(find(parms.lid) ? noError : invalidLink);
}

std::optional<Device_Error> Vxi11Connection::lock(const Device_LockParms& parms, std::uint32_t) {
    // Every link has an instrument of its own: no other link can hold it.
    Link* link = find(parms.lid);
    if (link) link->locked = true;
    return errorOf(link ? noError : invalidLink);
}

std::optional<Device_Error> Vxi11Connection::unlock(const Device_Link& lid, std::uint32_t) {
    Link* link = find(lid);
    if (!link) return errorOf(invalidLink);
    if (!link->locked) return errorOf(noLockHeld);
    link->locked = false;
    return errorOf(noError);
}

std::optional<Device_Error> Vxi11Connection::destroyLink(const Device_Link& lid, std::uint32_t) {
    return errorOf(links_.erase(lid) ? noError : invalidLink);
}

void Vxi11Connection::dispatch(const std::string& record) {
    const std::optional<rpc::Call> call = rpc::parseCall(record);
    if (!call) throw std::runtime_error("not an RPC call");  // the connection is dropped
    if (call->program != DEVICE_CORE) return queue(rpc::failureReply(call->xid, PROG_UNAVAIL));
    if (call->version != DEVICE_CORE_VERSION)
        return queue(rpc::failureReply(call->xid, PROG_MISMATCH));
    for (const Procedure& p : procedures)
        if (p.number == call->procedure) {
            if (!p.run(*this, *call)) queue(rpc::failureReply(call->xid, GARBAGE_ARGS));
            return;
        }
    queue(rpc::failureReply(call->xid, PROC_UNAVAIL));
}

bool Vxi11Connection::flush() {
    while (sent_ < output_.size()) {
        const ssize_t n = ::send(fd(), output_.data() + sent_, output_.size() - sent_,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent_ += static_cast<std::size_t>(n);
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }
    output_.clear();
    sent_ = 0;
    return true;
}

short Vxi11Connection::events(Clock::time_point) {
    // Input is taken only while calls can be answered: one waiting read or
    // one unsent reply holds the next call back, so nothing piles up.
    const bool busy = pending_ || !output_.empty();
    return static_cast<short>((busy ? 0 : POLLIN) | (output_.empty() ? 0 : POLLOUT));
}

bool Vxi11Connection::serve(short revents, Clock::time_point now) {
    if (revents & (POLLHUP | POLLERR) && !(revents & POLLIN)) return false;
    if (revents & POLLIN) {
        static char buffer[64 * 1024];
        const ssize_t n = ::recv(fd(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) return false;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        if (n > 0 && !reader_.feed(std::string_view(buffer, static_cast<std::size_t>(n))))
            return false;
    }
    for (;;) {
        settleRead(now);
        if (!flush()) return false;
        if (pending_ || !output_.empty()) return true;
        std::optional<std::string> record = reader_.next();
        if (!record) return reader_.feed({});  // false once the stream went bad
        dispatch(*record);
    }
}

Clock::time_point Vxi11Connection::wakeAt() {
    if (!pending_) return Clock::time_point::max();
    const Link* link = find(pending_->parms.lid);
    return link ? std::min(pending_->deadline, link->instrument.nextReady()) : Clock::now();
}

}  // namespace qf::tools
