// On Linux a module's path is the file system's bytes, UTF-8 text, which the
// platform's wide-character functions take as UTF-16.
#include <vector>

#include "errors/module_path.h"

namespace qf {

const OLECHAR pathSeparators[] = u"/";

std::basic_string<OLECHAR> modulePath(HMODULE module, HRESULT& hr) {
    std::vector<char> name(MAX_PATH);
    DWORD n = 0;
    for (;;) {
        n = GetModuleFileNameA(module, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) {
            hr = HRESULT_FROM_WIN32(GetLastError());
            return {};
        }
        if (n < name.size()) break;
        name.resize(name.size() * 2);
    }
    const int size = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(n), nullptr, 0);
    if (size <= 0) {
        hr = HRESULT_FROM_WIN32(GetLastError());
        return {};
    }
    std::basic_string<OLECHAR> wide(static_cast<std::size_t>(size), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(n), wide.data(), size);
    return wide;
}

}  // namespace qf
