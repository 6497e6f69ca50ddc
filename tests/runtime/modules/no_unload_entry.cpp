// A module with DllGetClassObject but no DllCanUnloadNow, which therefore can
// never say it is unused. It makes no class: every request is refused with
// its own result, which the caller gets unchanged.
#include "quillform/wtypes.h"

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID, REFIID,
                                                                            void** out) {
    if (out) *out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}
