// The module's entry points. The class object arrives with the object itself.
#include "quillform/unknwn.h"

#define QF_EXPORT extern "C" __attribute__((visibility("default")))

QF_EXPORT HRESULT DllGetClassObject(REFCLSID, REFIID, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

QF_EXPORT HRESULT DllCanUnloadNow() { return S_OK; }
