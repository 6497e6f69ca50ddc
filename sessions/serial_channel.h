// A serial line through termios.
#pragma once

#include <memory>
#include <string>

#include "address.h"
#include "channel.h"

namespace qf::sessions {

// Opens the device and sets its line up as the address says (raw bytes, no
// echo, no modem control waits).
std::unique_ptr<Channel> openSerial(const SerialAddress& serial, const std::string& address);

}  // namespace qf::sessions
