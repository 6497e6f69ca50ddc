// The simulated instrument as a channel, in this process: what is sent goes
// to the instrument model, what it answers comes back, each when it is ready.
#pragma once

#include <memory>

#include "channel.h"

namespace qf::sessions {

std::unique_ptr<Channel> openSimulated();

}  // namespace qf::sessions
