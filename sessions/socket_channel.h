// The raw socket: a TCP connection to HOST:PORT.
#pragma once

#include <memory>
#include <string>

#include "address.h"
#include "channel.h"

namespace qf::sessions {

// Connects before `deadline`; an unknown host, a refusal and a time-out each
// raise their own fault.
std::unique_ptr<Channel> connectSocket(const TcpAddress& tcp, const std::string& address,
                                       LONG timeoutMs);

}  // namespace qf::sessions
