// INTERIM: the VARIANT coercion entry points the component links against,
// until the platform's own coercion is in the tree. Both definitions are weak,
// so the platform's real ones win as soon as they are linked in; this file is
// removed then.
#include "quillform/oleauto.h"

#define QF_INTERIM extern "C" __attribute__((weak, visibility("default")))

QF_INTERIM HRESULT VariantChangeType(VARIANTARG*, const VARIANTARG*, USHORT, VARTYPE) {
    return E_NOTIMPL;
}
QF_INTERIM HRESULT VariantChangeTypeEx(VARIANTARG*, const VARIANTARG*, LCID, USHORT, VARTYPE) {
    return E_NOTIMPL;
}
