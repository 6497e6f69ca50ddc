// Calls of the local portmapper (rpcbind on 127.0.0.1 port 111, version 2,
// over TCP) for a server of this machine: register a TCP port, drop the
// registration, ask which port is registered. Made on a socket of our own
// with the RPC library's client over it, each call bounded in time.
#pragma once

#include <optional>

namespace qf::rpc {

// The portmapper's answer to `procedure` about (program, version, TCP, port);
// nullopt when it cannot be reached or does not answer in time.
std::optional<unsigned long> callLocalPortmapper(unsigned long procedure, unsigned long program,
                                                 unsigned long version, unsigned port);

// True when the portmapper took the registration.
bool registerPort(unsigned long program, unsigned long version, unsigned port);
void unregisterPort(unsigned long program, unsigned long version);
// The registered TCP port; 0 for none (or no answer).
unsigned short registeredPort(unsigned long program, unsigned long version);

}  // namespace qf::rpc
