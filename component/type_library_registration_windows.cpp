// The platform's own automation library registers QUILLFORMLib: loaded from
// the DLL's TYPELIB resource 1 without registering it (REGKIND_NONE), then
// registered under the DLL's full path with the DLL's directory as the help
// directory. The path is asked for in UTF-16, so that a DLL in a folder whose
// name the ANSI code page cannot spell registers the path it really has.
#include <string>
#include <vector>

#include "component/type_library_registration.h"
#include "quillform/holders.h"

namespace qf {

namespace {

// The module's full path, or empty with the failure in hr.
std::wstring modulePath(HMODULE module, HRESULT& hr) {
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

}  // namespace

HRESULT registerTypeLibrary(HMODULE module) {
    HRESULT hr = S_OK;
    std::wstring path = modulePath(module, hr);
    if (path.empty()) return FAILED(hr) ? hr : E_UNEXPECTED;
    std::wstring directory = path.substr(0, path.find_last_of(L"\\/"));
    com_ptr<ITypeLib> library;
    hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.put());
    if (FAILED(hr)) return hr;
    return RegisterTypeLib(library.get(), path.data(), directory.data());
}

}  // namespace qf
