// The VXI-11 link: ONC RPC over TCP to the device's core channel, found
// through the host's portmapper.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "address.h"
#include "message_link.h"

struct __rpc_client;  // libtirpc's CLIENT

namespace qf::sessions {

// Connects and creates the link before the time limit; an unknown host, a
// host without a registered server and a device that refuses each raise
// their own fault.
std::unique_ptr<MessageLink> connectVxi11(const Vxi11Address& vxi, const std::string& address,
                                          const SessionSettings& settings);

// The same over connections that `connect` makes (an RPC client of the core
// channel, or null; failures may raise), for peers in the same process that
// no portmapper knows. The link owns each client.
using Vxi11Connector = std::function<::__rpc_client*(const SessionSettings& settings)>;
std::unique_ptr<MessageLink> connectVxi11(const Vxi11Address& vxi, const std::string& address,
                                          const SessionSettings& settings, Vxi11Connector connect);

}  // namespace qf::sessions
