// The module's lock count: one per live object and per outstanding server
// lock. The module may be unloaded when it is 0.
#pragma once

#include "quillform/wtypes.h"

namespace qf {

void lockModule() noexcept;
void unlockModule() noexcept;
LONG moduleLockCount() noexcept;

}  // namespace qf
