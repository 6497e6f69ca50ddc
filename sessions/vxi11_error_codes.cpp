#include "vxi11_error_codes.h"

#include <array>
#include <string>

#include "session_error.h"

namespace qf::sessions {

namespace {

struct ErrorCodeRow {
    long code;
    Fault fault;
    std::string_view meaning;
};

// The codes of the protocol's definition; 15 (I/O timeout) is handled apart.
constexpr std::array<ErrorCodeRow, 13> errorCodes{{
    {1, Fault::Device, "syntax error"},
    {3, Fault::NoDevice, "device not accessible"},
    {4, Fault::Device, "invalid link identifier (the link is gone: open the session again)"},
    {5, Fault::Device, "parameter error"},
    {6, Fault::Device, "channel not established"},
    {8, Fault::Device, "operation not supported"},
    {9, Fault::Device, "out of resources"},
    {11, Fault::Device, "device locked by another link"},
    {12, Fault::Device, "no lock held by this link"},
    {17, Fault::Device, "I/O error"},
    {21, Fault::NoDevice, "invalid address (no such device)"},
    {23, Fault::Device, "abort (the operation was aborted)"},
    {29, Fault::Device, "channel already established"},
}};

}  // namespace

void raiseDeviceError(long code, std::string_view procedure, std::string_view address,
                      const SessionSettings& settings) {
    if (code == 15)
        raiseTimeout(address, settings,
                     procedure == "device_write" ? "sending" : "waiting for a reply");
    const std::string what = std::string(procedure) + " with error " + std::to_string(code);
    for (const ErrorCodeRow& row : errorCodes)
        if (row.code == code) {
            // A device that cannot be reached is told as opening it fails.
            if (row.fault == Fault::NoDevice) raise(row.fault, address, std::string(row.meaning));
            raise(row.fault, address, what + ": " + std::string(row.meaning));
        }
    raise(Fault::Device, address, what + ", which the protocol does not define");
}

}  // namespace qf::sessions
