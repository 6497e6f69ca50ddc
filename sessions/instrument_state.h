// What the simulated instrument remembers between messages, and the running
// of one message against it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "quillform/simulated_instrument.h"
#include "scpi_message.h"

namespace qf::sim {

enum class DataFormat { Ascii, Real32, Real64, Int16, Int32 };

struct InstrumentState {
    SimulatedInstrumentLimits limits;
    std::deque<int> errors;  // oldest first
    std::uint8_t eventStatus = 0, eventEnable = 0, serviceEnable = 0;
    unsigned points = 1000;
    DataFormat format = DataFormat::Ascii;
    bool swapped = false;  // FORMat:BORDer SWAPped: least significant byte first
    std::string stored;    // the data of the last DATA block
    unsigned triggers = 0;
    // The last waveform reply and the settings it was made for: a large one
    // is asked for again and again in throughput runs.
    std::string waveform;
    std::tuple<unsigned, DataFormat, bool> waveformMadeFor{0, DataFormat::Ascii, false};

    // Queues an error (the queue holds 20; the last place then says it overflowed)
    // and sets its event status bit.
    void pushError(int code);
    // *RST: the settings, not the status or the stored data.
    void reset();
    // The status byte, with the message-available bit as given.
    std::uint8_t statusByte(bool messageAvailable) const;
};

// The replies of one message, and how long the instrument takes to give them.
struct Replies {
    std::string joined;     // the parts so far, joined with ';'
    std::size_t count = 0;  // of the parts
    std::chrono::milliseconds delay{0};
    // Adds a part; false, adding nothing, when the reply message would then
    // be longer than `limit` bytes.
    bool add(std::string part, std::size_t limit);
    // The reply message: the parts and a line feed; empty for none. The
    // parts are used up.
    std::string take();
};

// Runs the units of a message in order; failures go to the error queue.
void execute(InstrumentState& state, const Message& message, Replies& replies);

// The standard text of an error number.
std::string_view errorText(int code);

}  // namespace qf::sim
