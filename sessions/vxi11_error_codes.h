// The error codes a VXI-11 device answers with, each with its meaning and the
// kind of failure it is.
#pragma once

#include <string_view>

namespace qf::sessions {

struct SessionSettings;

// Raises the failure that `code` (not 0) in the reply to `procedure` means:
// an I/O time-out as a time-out like any session's, the others as the device's
// answer in words.
[[noreturn]] void raiseDeviceError(long code, std::string_view procedure, std::string_view address,
                                   const SessionSettings& settings);

}  // namespace qf::sessions
