// The raw socket: a TCP connection to HOST:PORT.
#pragma once

#include <memory>
#include <string>

#include "address.h"
#include "channel.h"
#include "descriptor_io.h"

namespace qf::sessions {

// Connects before `deadline`; an unknown host, a refusal and a time-out each
// raise their own fault.
std::unique_ptr<Channel> connectSocket(const TcpAddress& tcp, const std::string& address,
                                       LONG timeoutMs);

// The same connection as a blocking descriptor, for a library that reads and
// writes it itself; empty when the connection is refused (an unknown host and
// a time-out still raise). `refusedBy` names the endpoint that refused.
unique_fd connectBlocking(const TcpAddress& tcp, const std::string& address, LONG timeoutMs,
                          std::string& refusedBy);

}  // namespace qf::sessions
