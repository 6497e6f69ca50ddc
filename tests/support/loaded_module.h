// Loading a module at run time, finding its exports and its file, the same on
// both systems (loaded_module_linux.cpp, loaded_module_windows.cpp).
#pragma once

#include <string>

namespace qf::test {

// The module at path, loaded (and kept loaded); null with error set when it
// cannot be loaded.
void* OpenModule(const std::string& path, std::string& error);
// An exported function of a loaded module, or null.
void* ModuleSymbol(void* module, const char* name);
// The full file name of the loaded module that holds `address`.
std::string ModuleFileOf(const void* address);
// The directory of a file name, with its trailing separator.
inline std::string DirectoryOf(const std::string& file) {
    const std::size_t slash = file.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

}  // namespace qf::test
