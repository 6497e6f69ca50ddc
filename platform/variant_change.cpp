// VariantChangeType and VariantChangeTypeEx: not yet written.
#include "quillform/oleauto.h"

extern "C" {

HRESULT VariantChangeTypeEx(VARIANTARG*, const VARIANTARG*, LCID, USHORT, VARTYPE) {
    return E_NOTIMPL;
}
HRESULT VariantChangeType(VARIANTARG*, const VARIANTARG*, USHORT, VARTYPE) {
    return E_NOTIMPL;
}
}
