#include "simulated_channel.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "quillform/simulated_instrument.h"

namespace qf::sessions {

namespace {

// The instrument lives in the caller's thread: a reply that is not ready yet
// is waited for, up to the deadline, by sleeping until it is.
class SimulatedChannel final : public Channel {
  public:
    bool Send(std::string_view bytes, Deadline) override {
        instrument.Receive(bytes);
        return true;
    }
    std::size_t Receive(char* into, std::size_t size, Deadline deadline) override {
        std::string_view ready = instrument.Ready(Clock::now());
        if (ready.empty()) {
            std::this_thread::sleep_until(std::min(instrument.NextReady(), deadline));
            ready = instrument.Ready(Clock::now());
        }
        const std::size_t n = std::min(size, ready.size());
        if (n > 0) std::memcpy(into, ready.data(), n);
        instrument.Consume(n);
        return n;
    }
    void Discard() override { instrument.DeviceClear(); }

  private:
    SimulatedInstrument instrument;
};

}  // namespace

std::unique_ptr<Channel> OpenSimulated() {
    return std::make_unique<SimulatedChannel>();
}

}  // namespace qf::sessions
