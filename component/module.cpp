// The module: its process attach and detach, and its exported entry points.
#include "component/class_factory.h"
#include "component/module_lock.h"
#include "errors/module_settings.h"
#include "quillform/formattedio.h"
#include "quillform/win32.h"
#include "resources/resource_table.h"

#define QF_EXPORT extern "C" __attribute__((visibility("default")))

namespace qf {
namespace {

HMODULE self = nullptr;
// Whether the process attach succeeded. A module cannot refuse to be loaded
// here, so one whose attach failed refuses to hand out its class object.
bool attached = false;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            QfRegisterModuleResources(instance, &kQuillformResources);
            if (!initModuleErrorSettings(instance)) return FALSE;
            DisableThreadLibraryCalls(instance);
            return TRUE;
        case DLL_PROCESS_DETACH:
            releaseModuleErrorSettings();
            QfUnregisterModuleResources(instance);
            return TRUE;
        default:
            return TRUE;
    }
}

// The loader's attach and detach notifications, from the module's own
// constructor and destructor.
__attribute__((constructor)) void attachModule() {
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&attachModule), &self);
    attached = DllMain(self, DLL_PROCESS_ATTACH, nullptr) != FALSE;
}

__attribute__((destructor)) void detachModule() {
    DllMain(self, DLL_PROCESS_DETACH, nullptr);
}

}  // namespace
}  // namespace qf

QF_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, CLSID_FmtdIOCls)) return CLASS_E_CLASSNOTAVAILABLE;
    if (!qf::attached) return E_OUTOFMEMORY;
    return qf::fmtdIOClassObject()->QueryInterface(riid, ppv);
}

QF_EXPORT HRESULT DllCanUnloadNow() {
    return qf::moduleLockCount() == 0 ? S_OK : S_FALSE;
}
