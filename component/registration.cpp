// DllRegisterServer and DllUnregisterServer: the module's registration script
// (resources/quillform.rgs, resource REGISTRY 101 of resources/quillform.rc),
// run by the platform's server registration with the module's own path, and
// the module's type library QUILLFORMLib (its TYPELIB resource 1).
#include "component/type_library.h"
#include "errors/module_settings.h"
#include "errors/text_conversions.h"
#include "quillform/holders.h"
#include "quillform/oleauto.h"
#include "quillform/server_registration.h"

#define QF_EXPORT extern "C" __attribute__((visibility("default")))

namespace qf {
namespace {

constexpr UINT registrationScript = 101;

HMODULE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&thisModule), &module);
    return module;
}

// The library from the module's own resource, registered with the module's
// full path and, as the help directory, the module's directory.
HRESULT registerTypeLibrary() {
    const std::string path = moduleFileName(thisModule());
    unique_bstr wide = toWide(path.c_str());
    unique_bstr directory = toWide(path.substr(0, path.find_last_of('/')).c_str());
    if (path.empty() || !wide || !directory) return E_OUTOFMEMORY;
    com_ptr<ITypeLib> library;
    HRESULT hr = LoadTypeLib(wide.get(), library.put());
    if (FAILED(hr)) return hr;
    return RegisterTypeLib(library.get(), wide.get(), directory.get());
}

// Unregistering a library that is not registered leaves nothing to do.
HRESULT unregisterTypeLibrary() {
    unique_bstr registered;
    HRESULT hr = QueryPathOfRegTypeLib(LIBID_QUILLFORMLib, typeLibMajor, typeLibMinor,
                                       typeLibLocale, registered.put());
    if (hr == TYPE_E_LIBNOTREGISTERED) return S_OK;
    if (FAILED(hr)) return hr;
    return UnRegisterTypeLib(LIBID_QUILLFORMLib, typeLibMajor, typeLibMinor, typeLibLocale,
                             SYS_WIN64);
}

}  // namespace
}  // namespace qf

QF_EXPORT HRESULT DllRegisterServer() {
    HRESULT hr =
        QfUpdateRegistryFromResource(qf::thisModule(), qf::registrationScript, TRUE, nullptr);
    if (FAILED(hr)) return hr;
    return qf::registerTypeLibrary();
}

QF_EXPORT HRESULT DllUnregisterServer() {
    HRESULT hr =
        QfUpdateRegistryFromResource(qf::thisModule(), qf::registrationScript, FALSE, nullptr);
    if (FAILED(hr)) return hr;
    return qf::unregisterTypeLibrary();
}
