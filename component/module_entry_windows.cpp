// The loader's attach and detach on Windows: DllMain. The resources are the
// module's own (compiled in by the resource compiler).
#include "component/module_attach.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            return qf::attachModule(instance);
        case DLL_PROCESS_DETACH:
            qf::detachModule();
            return TRUE;
        default:
            return TRUE;
    }
}
