#include "instrument_state.h"

#include <array>

namespace qf::sim {

namespace {

struct ErrorRow {
    int code;
    const char* text;
};
constexpr std::array<ErrorRow, 19> errorRows{{
    {0, "No error"},
    {-100, "Command error"},
    {-101, "Invalid character"},
    {-102, "Syntax error"},
    {-104, "Data type error"},
    {-108, "Parameter not allowed"},
    {-109, "Missing parameter"},
    {-113, "Undefined header"},
    {-120, "Numeric data error"},
    {-151, "Invalid string data"},
    {-161, "Invalid block data"},
    {-222, "Data out of range"},
    {-223, "Too much data"},
    {-224, "Illegal parameter value"},
    {-225, "Out of memory"},
    {-350, "Queue overflow"},
    {-363, "Input buffer overrun"},
    {-410, "Query INTERRUPTED"},
    {-420, "Query UNTERMINATED"},
}};

constexpr std::size_t errorQueueSize = 20;

// The standard event status bit of an error class.
std::uint8_t eventBit(int code) {
    if (code <= -100 && code > -200) return 0x20;  // command error
    if (code <= -200 && code > -300) return 0x10;  // execution error
    if (code <= -300 && code > -400) return 0x08;  // device-dependent error
    if (code <= -400 && code > -500) return 0x04;  // query error
    return 0;
}

}  // namespace

std::string_view errorText(int code) {
    for (const ErrorRow& row : errorRows)
        if (row.code == code) return row.text;
    return "Error";
}

void InstrumentState::pushError(int code) {
    eventStatus |= eventBit(code);
    if (errors.size() < errorQueueSize) {
        errors.push_back(code);
    } else {
        errors.back() = scpi_error::queueOverflow;
    }
}

void InstrumentState::reset() {
    points = 1000;
    format = DataFormat::Ascii;
    swapped = false;
}

bool Replies::add(std::string part, std::size_t limit) {
    const std::size_t grown = joined.size() + part.size() + 1;  // with its ';' or line feed
    if (grown < part.size() || grown > limit) return false;
    if (count++ == 0) {
        joined = std::move(part);  // a large single reply is moved, not copied
    } else {
        joined.push_back(';');
        joined += part;
    }
    return true;
}

std::string Replies::take() {
    if (count == 0) return {};
    std::string reply = std::move(joined);
    joined.clear();
    count = 0;
    reply.push_back('\n');
    return reply;
}

std::uint8_t InstrumentState::statusByte(bool messageAvailable) const {
    std::uint8_t stb = 0;
    if (!errors.empty()) stb |= 0x04;              // error queue
    if (messageAvailable) stb |= 0x10;             // message available
    if (eventStatus & eventEnable) stb |= 0x20;    // event summary
    if (stb & serviceEnable & ~0x40) stb |= 0x40;  // service request
    return stb;
}

}  // namespace qf::sim
