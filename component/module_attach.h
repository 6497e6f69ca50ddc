// What the module does when the loader attaches it to a process and detaches
// it; the loader's own notification reaches these from the file of the
// platform the module is built for (module_entry_*.cpp).
#pragma once

#include "quillform/win32.h"

// Prepares the module error settings and turns off thread notifications.
// FALSE when memory ran out: the module must then not be used.
namespace qf {

BOOL attachModule(HINSTANCE instance) noexcept;
void detachModule() noexcept;

}  // namespace qf
