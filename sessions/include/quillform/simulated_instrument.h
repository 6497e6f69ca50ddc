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

class QF_SESSIONS_CLASS SimulatedInstrument {
  public:
    using Clock = std::chrono::steady_clock;

    SimulatedInstrument();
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
