// The simulated instrument: a SCPI instrument model that takes the bytes a
// client sends and gives back its replies. The sessions library runs one in
// process for the address "sim:"; quillform-sim serves one per connection.
//
// Commands (long forms; the short form is the upper-case part):
//   *IDN? *RST *CLS *OPC *OPC? *WAI *TRG *TST? *ESR? *ESE <n> *ESE? *SRE <n>
//   *SRE? *STB?
//   SYSTem:ERRor[:NEXT]?  SYSTem:ERRor:COUNt?  SYSTem:VERSion?
//   MEASure:VOLTage[:DC]?
//   WAVeform:POINts <n>  WAVeform:POINts?  WAVeform:DATA?   (a sine, one period)
//   FORMat[:DATA] ASCii|REAL[,32|64]|INTeger[,16|32]  FORMat[:DATA]?
//   FORMat:BORDer NORMal|SWAPped  FORMat:BORDer?
//   DATA <block>  DATA?          (stores a definite-length block, reads it back)
//   DIAGnostic:SLOW? [<ms>]      (answers 1 after the delay, 3000 ms by default)
//   DIAGnostic:BLOCk? <bytes>    (a block of that many bytes, for throughput)
// Errors go to the queue SYSTem:ERRor? reads, with the standard event bits.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "quillform/sessions.h"

namespace qf {

// How large the instrument lets a message and what it asks for grow. The
// defaults serve throughput runs; a fuzzer or a test sets small ones.
struct SimulatedInstrumentLimits {
    // A program message; a longer one is dropped and reported as too much
    // data (block data beyond it is counted through, not stored).
    std::size_t messageBytes = 160u * 1024 * 1024;
    // WAVeform:POINts at most.
    unsigned waveformPoints = 16u * 1024 * 1024;
    // The data of DIAGnostic:BLOCk? at most.
    std::size_t blockBytes = 256u * 1024 * 1024;
    // The reply to one message at most: a query whose answer would take it
    // further is answered with nothing and reported as out of memory. Above
    // the largest single reply the settings above allow, so that only a
    // message asking for several large replies at once meets it.
    std::size_t replyBytes = 512u * 1024 * 1024;
};

class QF_SESSIONS_CLASS SimulatedInstrument {
  public:
    using Clock = std::chrono::steady_clock;

    explicit SimulatedInstrument(const SimulatedInstrumentLimits& limits = {});
    ~SimulatedInstrument();
    SimulatedInstrument(const SimulatedInstrument&) = delete;
    SimulatedInstrument& operator=(const SimulatedInstrument&) = delete;

    // Bytes from the client; each message completed by a line feed is
    // executed at once. A new message while a reply is unread interrupts it.
    void receive(std::string_view bytes);
    // The reply bytes ready at `now`; the view lasts until the next call.
    std::string_view ready(Clock::time_point now);
    // The first n ready bytes have been delivered.
    void consume(std::size_t n);
    // When the next waiting reply becomes ready; Clock::time_point::max()
    // when none waits.
    Clock::time_point nextReady() const;
    // A device clear: unexecuted input and unread replies are dropped.
    void deviceClear();
    // The status byte as a serial poll reads it (message available while a
    // reply is unread), and a device trigger: what *STB? and *TRG give,
    // without a message.
    std::uint8_t statusByte() const;
    void trigger();

  private:
    struct Model;
    std::unique_ptr<Model> model_;
};

}  // namespace qf
