// The protocol code comes from rpcgen (rpcsvc-proto) over libtirpc, not from
// liblxi: liblxi's calls hide the reason bits of a read, the END flag of a
// write, and device_clear, device_readstb and device_trigger, which the
// statuses and SessionControl need. Only rpcgen's types and XDR routines are
// used: the calls go through clnt_call, so that each carries its own time
// limit, and a read's reply is decoded straight into the link's buffer,
// never larger than the size asked.
#include "vxi11_link.h"

#include <rpc/rpc.h>
#include <sys/socket.h>
// After rpc.h, whose types it uses.
#include <rpc/pmap_prot.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "session_error.h"
#include "socket_channel.h"
#include "vxi11.h"
#include "vxi11_error_codes.h"

namespace qf::sessions {

namespace {

// Flags of the calls, and the reasons a read ends.
constexpr long flagWaitLock = 1, flagEnd = 8, flagTermCharSet = 0x80;
constexpr long reasonChr = 2, reasonEnd = 4;
// A read asks for at least this much: the device stops at the response's end
// (or the termination character) anyway, and a large block then takes few calls.
constexpr std::size_t readAhead = 1 << 20;
// How much longer than the device's own time limit a call waits for its reply.
constexpr LONG callMarginMs = 1000;
// How long releasing a session waits for the device to drop the link.
constexpr LONG destroyLimitMs = 1000;

timeval timevalOf(LONG ms) {
    return {ms / 1000, static_cast<suseconds_t>(ms % 1000) * 1000};
}

// A read's reply, decoded into `data` (which keeps its room from call to
// call); a length over `limit` fails the decoding instead of being allocated.
struct ReadReply {
    Device_ErrorCode error = 0;
    long reason = 0;
    std::vector<char>* data = nullptr;
    u_int length = 0;
    u_int limit = 0;
};

bool_t decodeReadReply(XDR* xdrs, ReadReply* reply) {
    if (xdrs->x_op != XDR_DECODE) return FALSE;
    if (!xdr_long(xdrs, &reply->error) || !xdr_long(xdrs, &reply->reason) ||
        !xdr_u_int(xdrs, &reply->length) || reply->length > reply->limit)
        return FALSE;
    try {
        if (reply->data->size() < reply->length) reply->data->resize(reply->length);
    } catch (...) {
        return FALSE;  // no exception may cross the RPC library
    }
    return reply->length == 0 || xdr_opaque(xdrs, reply->data->data(), reply->length);
}

struct ClientDeleter {
    void operator()(CLIENT* client) const { clnt_destroy(client); }
};

class Vxi11Link final : public MessageLink {
  public:
    Vxi11Link(Vxi11Address vxi, std::string address, Vxi11Connector connect)
        : vxi_(std::move(vxi)), address_(std::move(address)), connect_(std::move(connect)) {}
    ~Vxi11Link() override;

    // Connects to the core channel through the portmapper and creates the link.
    void open(const SessionSettings& settings);

    Received read(std::size_t count, const SessionSettings& settings) override;
    void write(std::string_view bytes, bool withEnd, const SessionSettings& settings) override;
    void clear(const SessionSettings& settings) override;
    BYTE readStatusByte(const SessionSettings& settings) override;
    void trigger(const SessionSettings& settings) override;

  private:
    template <class Args, class Result>
    void call(u_long procedure, std::string_view name, xdrproc_t encode, const Args& args,
              xdrproc_t decode, Result& result, const SessionSettings& settings);
    // One device_read into reply_, repeated while a reply brings nothing and
    // does not end the response, until the time limit.
    void fetch(std::size_t count, const SessionSettings& settings);
    // A connection whose call went unanswered or failed is given up: the RPC
    // library cannot tell a late reply from the next one on it. The next
    // operation opens a new connection and link first.
    void reopenIfLost(const SessionSettings& settings) {
        if (!client_ || !linked_) open(settings);
    }
    void createLink(const SessionSettings& settings);
    // A call that takes the link's generic parameters, its error code checked.
    template <class Result>
    Result genericCall(u_long procedure, std::string_view name, xdrproc_t decode,
                       const SessionSettings& settings);
    void checked(long error, std::string_view procedure, const SessionSettings& settings) const {
        if (error != 0) raiseDeviceError(error, procedure, address_, settings);
    }

    const Vxi11Address vxi_;
    const std::string address_;
    const Vxi11Connector connect_;
    std::unique_ptr<CLIENT, ClientDeleter> client_;
    Device_Link lid_ = 0;
    bool linked_ = false;
    std::size_t maxRecvSize_ = 0;
    // The last reply's bytes not yet handed out: reply_[begin_, end_), and why it ended.
    std::vector<char> reply_;
    std::size_t begin_ = 0, end_ = 0;
    long reason_ = 0;
};

template <class Args, class Result>
void Vxi11Link::call(u_long procedure, std::string_view name, xdrproc_t encode, const Args& args,
                     xdrproc_t decode, Result& result, const SessionSettings& settings) {
    // The device keeps its own limit; the reply is awaited a little longer.
    const LONG limit = settings.timeoutMs > 0x7FFFFFFF - callMarginMs
                           ? 0x7FFFFFFF
                           : settings.timeoutMs + callMarginMs;
    timeval wait = timevalOf(limit);
    clnt_control(client_.get(), CLSET_TIMEOUT, reinterpret_cast<char*>(&wait));
    const clnt_stat status = clnt_call(client_.get(), procedure, encode,
                                       const_cast<char*>(reinterpret_cast<const char*>(&args)),
                                       decode, reinterpret_cast<char*>(&result), wait);
    if (status == RPC_SUCCESS) return;
    rpc_err error{};
    clnt_geterr(client_.get(), &error);
    client_.reset();
    linked_ = false;
    const std::string what = std::string(name);
    if (status == RPC_TIMEDOUT)
        raiseTimeout(address_, settings, "waiting for the instrument to answer " + what);
    if (status == RPC_CANTRECV || status == RPC_CANTSEND)
        raise(Fault::Closed, address_,
              "during " + what + " (" + clnt_sperrno(status) +
                  (error.re_errno ? ": " + systemText(error.re_errno) : std::string()) + ")");
    raise(Fault::Protocol, address_, what + ": " + clnt_sperrno(status));
}

Vxi11Link::~Vxi11Link() {
    if (!client_ || !linked_) return;
    timeval wait = timevalOf(destroyLimitMs);
    clnt_control(client_.get(), CLSET_TIMEOUT, reinterpret_cast<char*>(&wait));
    Device_Error result{};
    Device_Link lid = lid_;
    // Released sessions do not report: a device that cannot drop the link drops it with the
    // connection.
    clnt_call(client_.get(), destroy_link, reinterpret_cast<xdrproc_t>(xdr_Device_Link),
              reinterpret_cast<char*>(&lid), reinterpret_cast<xdrproc_t>(xdr_Device_Error),
              reinterpret_cast<char*>(&result), wait);
}

void Vxi11Link::createLink(const SessionSettings& settings) {
    static std::atomic<long> clientIds{1};
    Create_LinkParms parms{};
    parms.clientId = clientIds++;
    parms.lockDevice = FALSE;
    parms.lock_timeout = static_cast<u_long>(settings.timeoutMs);
    parms.device = const_cast<char*>(vxi_.device.c_str());
    Create_LinkResp resp{};
    call(create_link, "create_link", reinterpret_cast<xdrproc_t>(xdr_Create_LinkParms), parms,
         reinterpret_cast<xdrproc_t>(xdr_Create_LinkResp), resp, settings);
    checked(resp.error, "create_link", settings);
    lid_ = resp.lid;
    linked_ = true;
    if (resp.maxRecvSize == 0)
        raise(Fault::Protocol, address_, "create_link: the device takes writes of 0 bytes");
    maxRecvSize_ = std::min<u_long>(resp.maxRecvSize, 0x7FFFFFFF);
}

void Vxi11Link::fetch(std::size_t count, const SessionSettings& settings) {
    const Deadline deadline = deadlineOf(settings);
    const std::size_t request = std::min<std::size_t>(std::max(count, readAhead), 0x7FFFFFFF);
    for (;;) {
        Device_ReadParms parms{};
        parms.lid = lid_;
        parms.requestSize = static_cast<u_long>(request);
        parms.io_timeout = static_cast<u_long>(settings.timeoutMs);
        parms.lock_timeout = static_cast<u_long>(settings.timeoutMs);
        parms.flags = flagWaitLock | (settings.termCharEnabled ? flagTermCharSet : 0);
        parms.termChar = static_cast<char>(settings.termChar);
        ReadReply reply;
        reply.data = &reply_;
        reply.limit = static_cast<u_int>(request);
        call(device_read, "device_read", reinterpret_cast<xdrproc_t>(xdr_Device_ReadParms), parms,
             reinterpret_cast<xdrproc_t>(decodeReadReply), reply, settings);
        checked(reply.error, "device_read", settings);
        begin_ = 0;
        end_ = reply.length;
        reason_ = reply.reason;
        // An empty reply that ends nothing would have the reader ask forever.
        if (end_ > 0 || (reason_ & (reasonEnd | reasonChr)) || count == 0) return;
        if (Clock::now() >= deadline) raiseTimeout(address_, settings, "waiting for a reply");
    }
}

Received Vxi11Link::read(std::size_t count, const SessionSettings& settings) {
    if (count == 0) return {{}, QF_STATUS_MAX_COUNT_READ};
    if (begin_ == end_) {
        reopenIfLost(settings);
        fetch(count, settings);
    }
    const std::size_t n = std::min(count, end_ - begin_);
    begin_ += n;
    const std::string_view bytes(reply_.data() + begin_ - n, n);
    // The reply's reasons tell of its last byte only; END says more than the
    // termination character, since a response ends there either way.
    if (begin_ < end_) return {bytes, QF_STATUS_MAX_COUNT_READ};
    if (reason_ & reasonEnd) return {bytes, QF_STATUS_END};
    if (reason_ & reasonChr) return {bytes, QF_STATUS_TERMINATION_CHAR};
    return {bytes, QF_STATUS_MAX_COUNT_READ};
}

void Vxi11Link::write(std::string_view bytes, bool withEnd, const SessionSettings& settings) {
    if (bytes.empty() && !withEnd) return;
    reopenIfLost(settings);
    do {
        const std::size_t piece = std::min(bytes.size(), maxRecvSize_);
        const bool last = piece == bytes.size();
        Device_WriteParms parms{};
        parms.lid = lid_;
        parms.io_timeout = static_cast<u_long>(settings.timeoutMs);
        parms.lock_timeout = static_cast<u_long>(settings.timeoutMs);
        parms.flags = flagWaitLock | (last && withEnd ? flagEnd : 0);
        parms.data.data_len = static_cast<u_int>(piece);
        parms.data.data_val = const_cast<char*>(bytes.data());
        Device_WriteResp resp{};
        call(device_write, "device_write", reinterpret_cast<xdrproc_t>(xdr_Device_WriteParms),
             parms, reinterpret_cast<xdrproc_t>(xdr_Device_WriteResp), resp, settings);
        checked(resp.error, "device_write", settings);
        if (resp.size > piece || (resp.size == 0 && piece > 0))
            raise(Fault::Protocol, address_,
                  "device_write: the device took " + std::to_string(resp.size) + " bytes of " +
                      std::to_string(piece));
        bytes.remove_prefix(resp.size);
    } while (!bytes.empty());
}

template <class Result>
Result Vxi11Link::genericCall(u_long procedure, std::string_view name, xdrproc_t decode,
                              const SessionSettings& settings) {
    reopenIfLost(settings);
    Device_GenericParms parms{};
    parms.lid = lid_;
    parms.flags = flagWaitLock;
    parms.lock_timeout = static_cast<u_long>(settings.timeoutMs);
    parms.io_timeout = static_cast<u_long>(settings.timeoutMs);
    Result result{};
    call(procedure, name, reinterpret_cast<xdrproc_t>(xdr_Device_GenericParms), parms, decode,
         result, settings);
    checked(result.error, name, settings);
    return result;
}

void Vxi11Link::clear(const SessionSettings& settings) {
    begin_ = end_ = 0;
    genericCall<Device_Error>(device_clear, "device_clear",
                              reinterpret_cast<xdrproc_t>(xdr_Device_Error), settings);
}

BYTE Vxi11Link::readStatusByte(const SessionSettings& settings) {
    return genericCall<Device_ReadStbResp>(device_readstb, "device_readstb",
                                           reinterpret_cast<xdrproc_t>(xdr_Device_ReadStbResp),
                                           settings)
        .stb;
}

void Vxi11Link::trigger(const SessionSettings& settings) {
    genericCall<Device_Error>(device_trigger, "device_trigger",
                              reinterpret_cast<xdrproc_t>(xdr_Device_Error), settings);
}

// An RPC client of `program` over a connected descriptor, which it then owns.
CLIENT* rpcClientOver(unique_fd fd, u_long program, u_long version, const std::string& address) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    ::getpeername(fd.get(), reinterpret_cast<sockaddr*>(&peer), &size);
    netbuf remote{size, size, &peer};
    CLIENT* client = clnt_vc_create(fd.get(), &remote, program, version, 0, 0);
    if (!client) raise(Fault::Io, address, "the RPC library cannot make a client");
    clnt_control(client, CLSET_FD_CLOSE, nullptr);
    fd.release();
    return client;
}

// The core channel's port, asked of the host's portmapper (version 2, over TCP).
u_short corePort(const Vxi11Address& vxi, const std::string& address,
                 const SessionSettings& settings) {
    const std::string portmapper = "the portmapper of \"" + vxi.host + "\"";
    std::string refusedBy;
    unique_fd fd = connectBlocking({vxi.host, PMAPPORT}, address, settings.timeoutMs, refusedBy);
    if (!fd)
        raise(Fault::NoServer, address, portmapper + " refuses connections (" + refusedBy + ")");
    const std::unique_ptr<CLIENT, ClientDeleter> client(
        rpcClientOver(std::move(fd), PMAPPROG, PMAPVERS, address));
    pmap query{DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP, 0};
    u_long port = 0;
    timeval wait = timevalOf(settings.timeoutMs);
    clnt_control(client.get(), CLSET_TIMEOUT, reinterpret_cast<char*>(&wait));
    const clnt_stat status =
        clnt_call(client.get(), PMAPPROC_GETPORT, reinterpret_cast<xdrproc_t>(xdr_pmap),
                  reinterpret_cast<char*>(&query), reinterpret_cast<xdrproc_t>(xdr_u_long),
                  reinterpret_cast<char*>(&port), wait);
    if (status == RPC_TIMEDOUT) raiseTimeout(address, settings, "waiting for " + portmapper);
    if (status != RPC_SUCCESS || port > 0xFFFF)
        raise(Fault::NoServer, address,
              portmapper + " cannot be asked (" + clnt_sperrno(status) + ")");
    if (port == 0)
        raise(Fault::NoServer, address, portmapper + " has no VXI-11 core channel registered");
    return static_cast<u_short>(port);
}

// A connection to the core channel the host's portmapper names. Blocking:
// the RPC library writes without waiting for room, and sending gives up
// after the time limit and the margin.
CLIENT* connectCore(const Vxi11Address& vxi, const std::string& address,
                    const SessionSettings& settings) {
    const u_short port = corePort(vxi, address, settings);
    std::string refusedBy;
    unique_fd fd = connectBlocking({vxi.host, port}, address, settings.timeoutMs, refusedBy);
    if (!fd)
        raise(Fault::NoServer, address,
              "the core channel that the portmapper of \"" + vxi.host +
                  "\" names refuses connections (" + refusedBy + ")");
    const timeval sendLimit = timevalOf(settings.timeoutMs + callMarginMs);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    return rpcClientOver(std::move(fd), DEVICE_CORE, DEVICE_CORE_VERSION, address);
}

void Vxi11Link::open(const SessionSettings& settings) {
    client_.reset(connect_(settings));
    if (!client_) raise(Fault::NoServer, address_, "no connection to the core channel was made");
    createLink(settings);
}

}  // namespace

std::unique_ptr<MessageLink> connectVxi11(const Vxi11Address& vxi, const std::string& address,
                                          const SessionSettings& settings) {
    return connectVxi11(vxi, address, settings, [vxi, address](const SessionSettings& s) {
        return connectCore(vxi, address, s);
    });
}

std::unique_ptr<MessageLink> connectVxi11(const Vxi11Address& vxi, const std::string& address,
                                          const SessionSettings& settings, Vxi11Connector connect) {
    auto link = std::make_unique<Vxi11Link>(vxi, address, std::move(connect));
    link->open(settings);
    return link;
}

}  // namespace qf::sessions
