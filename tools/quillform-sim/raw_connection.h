// The raw socket: the client's bytes go to its instrument as they come, the
// instrument's replies go back as they become ready.
#pragma once

#include "connection.h"
#include "quillform/simulated_instrument.h"

namespace qf::tools {

class RawConnection final : public Connection {
  public:
    using Connection::Connection;
    short events(Clock::time_point now) override;
    bool serve(short revents, Clock::time_point now) override;
    Clock::time_point wakeAt() override;

  private:
    // Sends what is ready without waiting; false when the client is gone.
    bool flush(Clock::time_point now);
    // Takes what the client sent; false when it closed or failed.
    bool take();

    SimulatedInstrument instrument_;
};

}  // namespace qf::tools
