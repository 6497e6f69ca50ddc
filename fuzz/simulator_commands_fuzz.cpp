// Arbitrary bytes from a client of the simulated instrument, with small
// limits so that every reply it can be asked for stays small. The input is
// the client's byte stream as it stands (the seeds read as program messages);
// it is fed in pieces of 1, 3, 17, 256 and 4096 bytes in turn, starting at
// the input's size modulo 5. The promises checked:
//   - the reply to one message is never longer than the reply limit;
//   - a client reading in pieces of the same sizes gets whole replies;
//   - the same bytes fed whole and fed in pieces leave the same reply and
//     the same error queue: where a message ends does not depend on how the
//     bytes arrive;
//   - afterwards the error queue holds at most 20 errors, each a number the
//     instrument knows, and the instrument still answers;
//   - a second instrument, in a fixed dialogue between the pieces, answers
//     exactly as it does alone.
// Crashes, leaks, hangs and memory beyond the limits are libFuzzer's and the
// sanitizers' to see.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "instrument_state.h"
#include "quillform/simulated_instrument.h"

namespace {

using qf::SimulatedInstrument;
using Clock = SimulatedInstrument::Clock;

[[noreturn]] void failure(const char* what) {
    std::fprintf(stderr, "simulator commands: %s\n", what);
    std::abort();
}

qf::SimulatedInstrumentLimits smallLimits() {
    qf::SimulatedInstrumentLimits limits;
    limits.messageBytes = 1024;
    limits.waveformPoints = 64;
    limits.blockBytes = 2048;
    limits.replyBytes = 8192;
    return limits;
}

// Every reply waiting, slow ones included (a far-off `now` makes them
// ready), taken at most `step` bytes at a time.
std::string drain(SimulatedInstrument& sim, std::size_t step = SIZE_MAX) {
    std::string all;
    for (std::string_view r; !(r = sim.ready(Clock::time_point::max())).empty();) {
        if (r.size() > smallLimits().replyBytes) failure("a reply beyond the reply limit");
        const std::size_t n = std::min(r.size(), step);
        all += r.substr(0, n);
        sim.consume(n);
    }
    return all;
}

std::string ask(SimulatedInstrument& sim, std::string_view message) {
    sim.receive(message);
    return drain(sim);
}

// The error queue, emptied: each entry checked against the known numbers.
std::string errorQueue(SimulatedInstrument& sim) {
    sim.deviceClear();
    const std::string count = ask(sim, "SYST:ERR:COUN?\n");
    if (count.size() < 2 || count.size() > 3 || std::atoi(count.c_str()) > 20)
        failure("the error queue holds more than it may");
    std::string queue;
    for (;;) {
        const std::string entry = ask(sim, "SYST:ERR?\n");
        const int code = std::atoi(entry.c_str());
        if (code == 0) break;
        if (qf::sim::errorText(code) == "Error") failure("an error number the instrument lacks");
        queue += entry;
    }
    return queue;
}

// The fixed dialogue of the other client, one exchange per piece.
struct Exchange {
    std::string_view sent, reply;
};
constexpr std::array<Exchange, 6> bystander{{
    {"*IDN?\n", "Quillform,Simulated Instrument,SIM0001,1.0\n"},
    {"WAV:POIN 4;POIN?\n", "4\n"},
    {"FORM INT,16;:WAV:DATA?\n", std::string_view("#18\0\0\x7F\xFF\0\0\x80\x01\n", 12)},
    {"BAD;*ESR?\n", "32\n"},
    {"SYST:ERR?\n", "-113,\"Undefined header\"\n"},
    {"*RST;FORM?;:WAV:POIN?\n", "ASC;1000\n"},
}};

constexpr std::array<std::size_t, 5> pieceSizes{1, 3, 17, 256, 4096};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    SimulatedInstrument whole(smallLimits());
    whole.receive(input);
    const std::string wholeReply = drain(whole);

    // In pieces, with nothing read in between: the same messages in the same order.
    SimulatedInstrument pieced(smallLimits());
    // In pieces, read after each as a client would, beside the other client.
    SimulatedInstrument reading(smallLimits()), other(smallLimits());
    std::size_t turn = size % pieceSizes.size(), exchange = 0;
    for (std::size_t at = 0; at < size; ++turn) {
        const std::string_view piece = input.substr(at, pieceSizes[turn % pieceSizes.size()]);
        at += piece.size();
        pieced.receive(piece);
        reading.receive(piece);
        const std::string got = drain(reading, piece.size());
        if (!got.empty() && got.back() != '\n') failure("a reply taken in pieces came out cut");
        const Exchange& e = bystander[exchange++ % bystander.size()];
        if (ask(other, e.sent) != e.reply) failure("the other client's dialogue changed");
    }
    if (drain(pieced) != wholeReply) failure("pieces gave another reply than the whole");
    if (errorQueue(pieced) != errorQueue(whole))
        failure("pieces gave another error queue than the whole");

    errorQueue(reading);
    if (ask(reading, "*IDN?\n") != bystander[0].reply) failure("the instrument stopped answering");
    return 0;
}
