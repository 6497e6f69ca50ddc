// DllRegisterServer and DllUnregisterServer: the module's registration script
// (resources/quillform.rgs, resource REGISTRY 101 of resources/quillform.rc),
// run by the platform's server registration with the module's own path.
#include "quillform/server_registration.h"

#include "component/export.h"

namespace {

constexpr UINT kRegistrationScript = 101;

HMODULE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&thisModule), &module);
    return module;
}

}  // namespace

QF_EXPORT_API DllRegisterServer() {
    return QfUpdateRegistryFromResource(thisModule(), kRegistrationScript, TRUE, nullptr);
}

QF_EXPORT_API DllUnregisterServer() {
    return QfUpdateRegistryFromResource(thisModule(), kRegistrationScript, FALSE, nullptr);
}
