// The path of the module whose registration script runs, for the script's
// "%MODULE%", as UTF-16 text; one file per system holds how it is found
// (server_module_path.cpp on Linux, server_module_path_windows.cpp).
#pragma once

#include <string>

#include "quillform/win32.h"

namespace qf::platform {

// The module's full path, or empty with the failure in hr.
std::u16string serverModulePath(HMODULE module, HRESULT& hr);

}  // namespace qf::platform
