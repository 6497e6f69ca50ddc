// Registering and unregistering the module's type library QUILLFORMLib (its
// TYPELIB resource 1) along with the class.
#pragma once

#include "quillform/win32.h"

namespace qf {

HRESULT registerTypeLibrary(HMODULE module);
HRESULT unregisterTypeLibrary();

}  // namespace qf
