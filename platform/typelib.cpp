// Type libraries. No library is registered yet, so every load is refused as
// the platform refuses an unregistered one.
#include "quillform/oaidl.h"

extern "C" HRESULT LoadRegTypeLib(REFGUID, WORD, WORD, LCID, ITypeLib** pptlib) {
    if (pptlib) *pptlib = nullptr;
    return TYPE_E_LIBNOTREGISTERED;
}
