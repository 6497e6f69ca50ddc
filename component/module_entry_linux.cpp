// The loader's attach and detach on Linux: the module's own constructor and
// destructor, which also hand its resources to the platform's resource loader.
#include "component/module_attach.h"
#include "quillform/module_resources.h"
#include "resources/resource_table.h"

namespace {

HMODULE self = nullptr;

__attribute__((constructor)) void OnLoad() {
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&OnLoad), &self);
    QfRegisterModuleResources(self, &kQuillformResources);
    AttachModule(self);
}

__attribute__((destructor)) void OnUnload() {
    DetachModule();
    QfUnregisterModuleResources(self);
}

}  // namespace
