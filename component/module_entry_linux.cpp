// The loader's attach and detach on Linux: the module's own constructor and
// destructor, which also hand its resources to the platform's resource loader.
#include "component/module_attach.h"
#include "quillform/module_resources.h"
#include "resources/resource_table.h"

namespace qf {
namespace {

HMODULE self = nullptr;

__attribute__((constructor)) void onLoad() {
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&onLoad), &self);
    QfRegisterModuleResources(self, &kQuillformResources);
    attachModule(self);
}

__attribute__((destructor)) void onUnload() {
    detachModule();
    QfUnregisterModuleResources(self);
}

}  // namespace
}  // namespace qf
