// Type libraries in the registry: LoadRegTypeLib, QueryPathOfRegTypeLib,
// RegisterTypeLib and UnRegisterTypeLib. There is no registry yet, so no
// library is registered and none can be.
#include "quillform/oaidl.h"

extern "C" HRESULT QueryPathOfRegTypeLib(REFGUID, USHORT, USHORT, LCID, BSTR* lpbstrPathName) {
    if (lpbstrPathName) *lpbstrPathName = nullptr;
    return TYPE_E_LIBNOTREGISTERED;
}

extern "C" HRESULT LoadRegTypeLib(REFGUID, WORD, WORD, LCID, ITypeLib** pptlib) {
    if (pptlib) *pptlib = nullptr;
    return TYPE_E_LIBNOTREGISTERED;
}

extern "C" HRESULT RegisterTypeLib(ITypeLib*, LPCOLESTR, LPCOLESTR) {
    return TYPE_E_REGISTRYACCESS;
}

extern "C" HRESULT UnRegisterTypeLib(REFGUID, WORD, WORD, LCID, SYSKIND) {
    return TYPE_E_REGISTRYACCESS;
}
