// The module: its process attach and detach, and its exported entry points.
#include "component/class_factory.h"
#include "component/export.h"
#include "component/module_attach.h"
#include "component/module_lock.h"
#include "errors/module_settings.h"
#include "quillform/formattedio.h"

namespace {

// Whether the process attach succeeded. Where a module cannot refuse to be
// loaded, one whose attach failed refuses to hand out its class object.
bool attached = false;

}  // namespace

BOOL AttachModule(HINSTANCE instance) noexcept {
    if (!InitModuleErrorSettings(instance)) return FALSE;
    DisableThreadLibraryCalls(instance);
    attached = true;
    return TRUE;
}

void DetachModule() noexcept {
    attached = false;
    ReleaseModuleErrorSettings();
}

QF_EXPORT_API DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, CLSID_FmtdIOCls)) return CLASS_E_CLASSNOTAVAILABLE;
    if (!attached) return E_OUTOFMEMORY;
    return FmtdIOClassObject()->QueryInterface(riid, ppv);
}

QF_EXPORT_API DllCanUnloadNow() {
    return ModuleLockCount() == 0 ? S_OK : S_FALSE;
}
