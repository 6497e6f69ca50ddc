// ONC RPC calls on a TCP stream as a server takes them: record marking in
// both directions, the call header, and replies encoded with the XDR
// routines of the protocol. Used by the simulator's VXI-11 service and by the
// tests' own VXI-11 peers.
#pragma once

#include <rpc/rpc.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qf::rpc {

// Bytes from the stream, assembled into whole records (the fragments of one
// record joined). A record over `limit` bytes, or a stream that cannot be
// framed, makes the stream bad: its connection is to be dropped.
class RecordReader {
  public:
    explicit RecordReader(std::size_t limit) : limit_(limit) {}
    // Takes received bytes; false once the stream is bad.
    bool feed(std::string_view bytes);
    // The next whole record, if one has arrived.
    std::optional<std::string> next();

  private:
    std::size_t limit_;
    std::string pending_;  // bytes not yet taken into a record
    std::string record_;   // fragments of the record under way
    bool bad_ = false;
};

// A call's header and where its arguments are in the record.
struct Call {
    std::uint32_t xid = 0, program = 0, version = 0, procedure = 0;
    std::string_view arguments;
};
// The call a record holds; nullopt when it is no RPC version 2 call.
std::optional<Call> parseCall(std::string_view record);

// Decodes a call's arguments with `decode`; false when they do not decode.
// Whatever was decoded is to be freed with freeArguments.
bool decodeArguments(const Call& call, xdrproc_t decode, void* arguments);
void freeArguments(xdrproc_t decode, void* arguments);

// A reply with record marking: accepted, with `result` encoded by `encode`;
// or accepted with a failure status (PROG_UNAVAIL, PROC_UNAVAIL, GARBAGE_ARGS).
std::string successReply(std::uint32_t xid, xdrproc_t encode, const void* result);
std::string failureReply(std::uint32_t xid, accept_stat status);

}  // namespace qf::rpc
