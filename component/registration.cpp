// DllRegisterServer and DllUnregisterServer: the module's registration script
// (resources/quillform.rgs, resource REGISTRY 101 of resources/quillform.rc),
// run by the platform's server registration with the module's own path, and
// the module's type library QUILLFORMLib (its TYPELIB resource 1).
#include "component/export.h"
#include "component/type_library_registration.h"
#include "quillform/server_registration.h"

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

}  // namespace
}  // namespace qf

// A type library that cannot be registered takes the class keys back out
// with it, so that a failed registration leaves nothing half-registered.
QF_EXPORT_API DllRegisterServer() {
    HRESULT hr =
        QfUpdateRegistryFromResource(qf::thisModule(), qf::registrationScript, TRUE, nullptr);
    if (FAILED(hr)) return hr;
    hr = qf::registerTypeLibrary(qf::thisModule());
    if (FAILED(hr)) {
        qf::unregisterTypeLibrary();
        QfUpdateRegistryFromResource(qf::thisModule(), qf::registrationScript, FALSE, nullptr);
    }
    return hr;
}

QF_EXPORT_API DllUnregisterServer() {
    HRESULT hr =
        QfUpdateRegistryFromResource(qf::thisModule(), qf::registrationScript, FALSE, nullptr);
    if (FAILED(hr)) return hr;
    return qf::unregisterTypeLibrary();
}
