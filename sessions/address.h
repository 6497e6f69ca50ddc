// Session addresses and options as text, parsed into what opening needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "quillform/wtypes.h"

namespace qf::sessions {

struct TcpAddress {
    std::string host;  // a name or a numeric address, without brackets
    std::uint16_t port = 5025;
};

enum class Parity { None, Odd, Even };
enum class Flow { None, RtsCts, XonXoff };
struct SerialAddress {
    std::string device;
    unsigned baud = 9600;
    unsigned bits = 8;
    Parity parity = Parity::None;
    unsigned stopBits = 1;
    Flow flow = Flow::None;
};

struct SimAddress {};

struct Vxi11Address {
    std::string host;
    std::string device = "inst0";
};

struct Address {
    std::variant<TcpAddress, SerialAddress, SimAddress, Vxi11Address> kind;
    std::string canonical;  // the address written out with every default filled in
};

// Raises Fault::BadAddress, showing the accepted forms, for text that is none of them.
Address parseAddress(std::string_view text);

// The settings every session has, and their defaults.
struct SessionSettings {
    LONG timeoutMs = 2000;
    BYTE termChar = '\n';
    bool termCharEnabled = true;
    bool sendEnd = true;
};
// The settings the options start from: a VXI-11 session's reads end on END,
// which ends every response, so the termination character is off unless
// asked for (a device stops at each one, a block's data included).
SessionSettings defaultSettings(const Address& address);
// Raises Fault::BadOptions for text that is not KEY=VALUE pairs of known keys.
SessionSettings parseOptions(std::string_view text, SessionSettings defaults = {});

// The baud rates a serial line accepts (those termios has a speed for);
// serial_channel.cpp holds them.
bool isSerialSpeed(unsigned baud);

}  // namespace qf::sessions
