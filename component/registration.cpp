// DllRegisterServer and DllUnregisterServer: the module's registration script
// (resources/quillform.rgs, resource REGISTRY 101 of resources/quillform.rc),
// run by the platform's server registration with the module's own path.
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

}  // namespace
}  // namespace qf

QF_EXPORT HRESULT DllRegisterServer() {
    return QfUpdateRegistryFromResource(qf::thisModule(), qf::registrationScript, TRUE, nullptr);
}

QF_EXPORT HRESULT DllUnregisterServer() {
    return QfUpdateRegistryFromResource(qf::thisModule(), qf::registrationScript, FALSE, nullptr);
}
