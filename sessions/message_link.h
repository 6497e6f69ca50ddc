// What a session does with its instrument, whatever carries the bytes: a
// byte stream with termination characters (a raw socket, a serial line, the
// simulated instrument) or a protocol with messages of its own (VXI-11). The
// session object holds one, under its lock, and turns its failures into
// HRESULTs.
#pragma once

#include <string_view>

#include "address.h"
#include "channel.h"

namespace qf::sessions {

// One read's bytes, valid until the link's next call, and the status that
// LastStatus reports for it.
struct Received {
    std::string_view bytes;
    LONG status;
};

// When a step that starts now must be over.
inline Deadline deadlineOf(const SessionSettings& settings) {
    return Clock::now() + std::chrono::milliseconds(settings.timeoutMs);
}

class MessageLink {
  public:
    virtual ~MessageLink() = default;
    // At most `count` bytes of the pending response; raises on a time-out or
    // a failure.
    virtual Received read(std::size_t count, const SessionSettings& settings) = 0;
    // Sends every byte, marking the message's end when `withEnd` asks for it.
    virtual void write(std::string_view bytes, bool withEnd, const SessionSettings& settings) = 0;
    // Drops unread input and clears the device where the link can reach it.
    virtual void clear(const SessionSettings& settings) = 0;
    virtual BYTE readStatusByte(const SessionSettings& settings) = 0;
    virtual void trigger(const SessionSettings& settings) = 0;
};

}  // namespace qf::sessions
