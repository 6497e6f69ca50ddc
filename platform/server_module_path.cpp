// On Linux a module's path is the file system's bytes, UTF-8 text.
#include "server_module_path.h"

#include "utf8_text.h"

namespace qf::platform {

std::u16string serverModulePath(HMODULE module, HRESULT& hr) {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(module, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            hr = HRESULT_FROM_WIN32(GetLastError());
            return {};
        }
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);  // cut short: a longer path
    }
    return utf16FromUtf8(path).value_or(u"");
}

}  // namespace qf::platform
