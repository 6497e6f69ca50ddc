// A module that loads but has no DllGetClassObject: only DllCanUnloadNow.
#include "quillform/wtypes.h"

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return S_OK;
}
