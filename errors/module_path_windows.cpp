// On Windows a module's path is asked for in UTF-16, so that a DLL in a folder
// whose name the ANSI code page cannot spell still has the path it really has.
#include <vector>

#include "errors/module_path.h"

namespace qf {

const OLECHAR pathSeparators[] = L"\\/";

std::basic_string<OLECHAR> modulePath(HMODULE module, HRESULT& hr) {
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) {
            hr = HRESULT_FROM_WIN32(GetLastError());
            return {};
        }
        if (n < name.size()) return std::wstring(name.data(), n);
        name.resize(name.size() * 2);
    }
}

}  // namespace qf
