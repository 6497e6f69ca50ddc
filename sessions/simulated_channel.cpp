#include "simulated_channel.h"

#include "session_error.h"

namespace qf::sessions {

std::unique_ptr<Channel> OpenSimulated() {
    Raise(Fault::NotSupported, "sim:", "the simulated instrument");
}

}  // namespace qf::sessions
