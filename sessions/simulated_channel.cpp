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
    bool send(std::string_view bytes, Deadline) override {
        instrument_.receive(bytes);
        return true;
    }
    std::size_t receive(char* into, std::size_t size, Deadline deadline) override {
        std::string_view ready = instrument_.ready(Clock::now());
        if (ready.empty()) {
            std::this_thread::sleep_until(std::min(instrument_.nextReady(), deadline));
            ready = instrument_.ready(Clock::now());
        }
        const std::size_t n = std::min(size, ready.size());
        if (n > 0) std::memcpy(into, ready.data(), n);
        instrument_.consume(n);
        return n;
    }
    void discard() override { instrument_.deviceClear(); }

  private:
    SimulatedInstrument instrument_;
};

}  // namespace

std::unique_ptr<Channel> openSimulated() {
    return std::make_unique<SimulatedChannel>();
}

}  // namespace qf::sessions
