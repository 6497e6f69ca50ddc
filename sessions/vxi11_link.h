// The VXI-11 link: ONC RPC over TCP to the device's core channel, found
// through the host's portmapper.
#pragma once

#include <memory>
#include <string>

#include "address.h"
#include "message_link.h"

namespace qf::sessions {

// Connects and creates the link before the time limit; an unknown host, a
// host without a registered server and a device that refuses each raise
// their own fault.
std::unique_ptr<MessageLink> connectVxi11(const Vxi11Address& vxi, const std::string& address,
                                          const SessionSettings& settings);

}  // namespace qf::sessions
