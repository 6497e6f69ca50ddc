// The in-process server modules loaded for CoGetClassObject: each loaded once
// and kept until CoFreeUnusedLibraries finds it unused.
#pragma once

#include <string>

#include "quillform/objbase.h"

namespace qf::platform {

// Loads the module at path (UTF-8) unless it is loaded already, and asks its
// DllGetClassObject. A missing file is CO_E_DLLNOTFOUND, an unreadable one
// E_ACCESSDENIED, a file that does not load or has no DllGetClassObject
// CO_E_ERRORINDLL.
HRESULT serverClassObject(const std::string& path, REFCLSID clsid, REFIID iid, void** object);
// An object of the class through the module's class object (as above), the
// module kept loaded until CreateInstance has returned.
HRESULT serverCreateInstance(const std::string& path, REFCLSID clsid, IUnknown* outer, REFIID iid,
                             void** object);
// Unloads the modules whose DllCanUnloadNow answers S_OK.
void freeUnusedServers();

}  // namespace qf::platform
