// The module's lock count: one per live object and per outstanding server
// lock. The module may be unloaded when it is 0.
#pragma once

#include "quillform/wtypes.h"

void ModuleLock() noexcept;
void ModuleUnlock() noexcept;
LONG ModuleLockCount() noexcept;
