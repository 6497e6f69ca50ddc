#include "rpc_records.h"

#include <arpa/inet.h>

#include <cstring>
#include <vector>

namespace qf::rpc {

namespace {

constexpr std::uint32_t lastFragment = 0x80000000u;
constexpr std::uint32_t maxAuthBytes = 400;

std::uint32_t bigEndian32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return ntohl(v);
}

void appendBigEndian32(std::string& out, std::uint32_t v) {
    const std::uint32_t n = htonl(v);
    out.append(reinterpret_cast<const char*>(&n), 4);
}

// The reply header up to and including the accept status.
std::string replyHeader(std::uint32_t xid, accept_stat status) {
    std::string header;
    for (const std::uint32_t word :
         {xid, 1u /* REPLY */, 0u /* MSG_ACCEPTED */, 0u /* AUTH_NONE */,
          0u /* no verifier bytes */, static_cast<std::uint32_t>(status)})
        appendBigEndian32(header, word);
    return header;
}

std::string marked(const std::string& record) {
    std::string out;
    appendBigEndian32(out, lastFragment | static_cast<std::uint32_t>(record.size()));
    return out + record;
}

}  // namespace

bool RecordReader::feed(std::string_view bytes) {
    if (bad_) return false;
    pending_.append(bytes);
    return true;
}

std::optional<std::string> RecordReader::next() {
    std::size_t at = 0;
    std::optional<std::string> whole;
    while (!bad_ && !whole && pending_.size() - at >= 4) {
        const std::uint32_t mark = bigEndian32(pending_.data() + at);
        const std::size_t length = mark & ~lastFragment;
        if (record_.size() + length > limit_) {
            bad_ = true;
            break;
        }
        if (pending_.size() - at - 4 < length) break;  // the fragment is still coming
        record_.append(pending_, at + 4, length);
        at += 4 + length;
        if (mark & lastFragment) whole = std::move(record_), record_.clear();
    }
    pending_.erase(0, at);
    // Bytes held back may not grow past one record either.
    if (pending_.size() > limit_ + 4) bad_ = true;
    return whole;
}

std::optional<Call> parseCall(std::string_view record) {
    // xid, CALL, RPC version 2, program, version, procedure, then two
    // authentication blocks (flavour, length, bytes padded to four).
    auto word = [&](std::size_t& at, std::uint32_t& v) {
        if (record.size() - at < 4) return false;
        v = bigEndian32(record.data() + at);
        at += 4;
        return true;
    };
    Call call;
    std::size_t at = 0;
    std::uint32_t type = 0, rpcVersion = 0;
    if (record.size() < 24 || !word(at, call.xid) || !word(at, type) || type != 0 ||
        !word(at, rpcVersion) || rpcVersion != 2 || !word(at, call.program) ||
        !word(at, call.version) || !word(at, call.procedure))
        return std::nullopt;
    for (int block = 0; block < 2; ++block) {
        std::uint32_t flavour = 0, length = 0;
        if (!word(at, flavour) || !word(at, length) || length > maxAuthBytes) return std::nullopt;
        const std::size_t padded = (length + 3u) & ~3u;
        if (record.size() - at < padded) return std::nullopt;
        at += padded;
    }
    call.arguments = record.substr(at);
    return call;
}

bool decodeArguments(const Call& call, xdrproc_t decode, void* arguments) {
    XDR xdrs;
    xdrmem_create(&xdrs, const_cast<char*>(call.arguments.data()),
                  static_cast<u_int>(call.arguments.size()), XDR_DECODE);
    const bool ok = decode(&xdrs, arguments);
    xdr_destroy(&xdrs);
    return ok;
}

void freeArguments(xdrproc_t decode, void* arguments) {
    xdr_free(decode, static_cast<char*>(arguments));
}

std::string successReply(std::uint32_t xid, xdrproc_t encode, const void* result) {
    std::string record = replyHeader(xid, SUCCESS);
    const std::size_t header = record.size();
    const unsigned long size = xdr_sizeof(encode, const_cast<void*>(result));
    record.resize(header + size);
    XDR xdrs;
    xdrmem_create(&xdrs, record.data() + header, static_cast<u_int>(size), XDR_ENCODE);
    const bool ok = encode(&xdrs, const_cast<void*>(result));
    xdr_destroy(&xdrs);
    return ok ? marked(record) : failureReply(xid, SYSTEM_ERR);
}

std::string failureReply(std::uint32_t xid, accept_stat status) {
    std::string record = replyHeader(xid, status);
    if (status == PROG_MISMATCH) {
        appendBigEndian32(record, 1);  // the versions served: 1 to 1
        appendBigEndian32(record, 1);
    }
    return marked(record);
}

}  // namespace qf::rpc
