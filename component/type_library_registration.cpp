// Registering and unregistering QUILLFORMLib, the same on both systems: the
// library is loaded from the module's own TYPELIB resource without registering
// it (REGKIND_NONE), then registered with the module's full path and, as the
// help directory, the module's directory. The library's system is the
// module's own pointer size.
#include "component/type_library_registration.h"

#include "errors/module_path.h"
#include "component/type_library.h"
#include "quillform/holders.h"
#include "quillform/oleauto.h"

namespace qf {

HRESULT registerTypeLibrary(HMODULE module) {
    HRESULT hr = E_UNEXPECTED;
    std::basic_string<OLECHAR> path = modulePath(module, hr);
    if (path.empty()) return hr;
    constexpr OLECHAR separators[] = {'\\', '/', 0};
    const std::size_t separator = path.find_last_of(separators);
    std::basic_string<OLECHAR> directory = path.substr(0, separator == path.npos ? 0 : separator);
    com_ptr<ITypeLib> library;
    hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.put());
    if (FAILED(hr)) return hr;
    return RegisterTypeLib(library.get(), path.data(), directory.data());
}

// Unregistering a library that is not registered leaves nothing to do.
HRESULT unregisterTypeLibrary() {
    constexpr SYSKIND ownSystem = sizeof(void*) == 4 ? SYS_WIN32 : SYS_WIN64;
    unique_bstr registered;
    HRESULT hr = QueryPathOfRegTypeLib(LIBID_QUILLFORMLib, typeLibMajor, typeLibMinor,
                                       typeLibLocale, registered.put());
    if (hr == TYPE_E_LIBNOTREGISTERED) return S_OK;
    if (FAILED(hr)) return hr;
    return UnRegisterTypeLib(LIBID_QUILLFORMLib, typeLibMajor, typeLibMinor, typeLibLocale,
                             ownSystem);
}

}  // namespace qf
