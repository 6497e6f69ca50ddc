// Registering and unregistering the module's type library QUILLFORMLib (its
// TYPELIB resource 1) along with the class; one file per system holds how it
// is registered (type_library_registration_<system>.cpp), one how it is
// unregistered (type_library_unregistration.cpp).
#pragma once

#include "quillform/win32.h"

namespace qf {

HRESULT registerTypeLibrary(HMODULE module);
HRESULT unregisterTypeLibrary();

}  // namespace qf
