// On Windows the module's path is asked for in UTF-16: the ANSI form cannot
// spell every folder name, and is not UTF-8.
#include <vector>

#include "server_module_path.h"

namespace qf::platform {

std::u16string serverModulePath(HMODULE module, HRESULT& hr) {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            hr = HRESULT_FROM_WIN32(GetLastError());
            return {};
        }
        if (n < path.size()) return std::u16string(path.begin(), path.begin() + n);
        path.resize(path.size() * 2);  // cut short: a longer path
    }
}

}  // namespace qf::platform
