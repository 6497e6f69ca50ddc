// The module: its process attach and detach, and its exported entry points.
#include "component/class_factory.h"
#include "component/export.h"
#include "component/module_attach.h"
#include "component/module_lock.h"
#include "errors/module_settings.h"
#include "quillform/formattedio.h"

namespace qf {
namespace {

// Whether the process attach succeeded. Where a module cannot refuse to be
// loaded, one whose attach failed refuses to hand out its class object.
bool attached = false;

}  // namespace

BOOL attachModule(HINSTANCE instance) noexcept {
    if (!initModuleErrorSettings(instance)) return FALSE;
    DisableThreadLibraryCalls(instance);
    attached = true;
    return TRUE;
}

void detachModule() noexcept {
    attached = false;
    releaseModuleErrorSettings();
}

}  // namespace qf

QF_EXPORT_API DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, CLSID_FmtdIOCls)) return CLASS_E_CLASSNOTAVAILABLE;
    if (!qf::attached) return E_OUTOFMEMORY;
    return qf::fmtdIOClassObject()->QueryInterface(riid, ppv);
}

QF_EXPORT_API DllCanUnloadNow() {
    return qf::moduleLockCount() == 0 ? S_OK : S_FALSE;
}
