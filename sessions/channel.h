// What a session's bytes travel over: a raw socket, a serial line or the
// simulated instrument. A channel moves bytes and knows nothing of
// termination characters, statuses or COM.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace qf::sessions {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

class Channel {
  public:
    virtual ~Channel() = default;
    // Sends every byte; false when the deadline passed first. A closed peer
    // or a system failure raises.
    virtual bool send(std::string_view bytes, Deadline deadline) = 0;
    // Receives between 1 and `size` bytes, waiting no later than the
    // deadline; 0 when it passed first. A closed peer or a failure raises.
    virtual std::size_t receive(char* into, std::size_t size, Deadline deadline) = 0;
    // Drops input already waiting on the line, and clears the device where
    // the channel can reach it.
    virtual void discard() = 0;
};

}  // namespace qf::sessions
