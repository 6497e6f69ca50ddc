#include "errors/variant_ops.h"

#include "errors/messages.h"
#include "errors/win32_error.h"
#include "quillform/comdef.h"
#include "quillform/holders.h"

namespace qf {

namespace {

void check(HRESULT hr) {
    if (FAILED(hr)) _com_issue_error(hr);
}

template <class T, VARTYPE vt, T VARIANT::*field>
T valueAs(const VARIANT& v) {
    if (v.vt == vt) return v.*field;
    unique_variant temporary;
    changeType(&temporary, vt, &v);
    return temporary.*field;
}

}  // namespace

void variantCopyNew(VARIANT* dest, const VARIANT* src) {
    VariantInit(dest);
    check(VariantCopy(dest, src));
}

void variantAssign(VARIANT* dest, const VARIANT* src) {
    check(VariantCopy(dest, src));
}

void variantClearChecked(VARIANT* v) {
    check(VariantClear(v));
}

void coerceVariant(VARIANT* dest, const VARIANT* src, VARTYPE vt) {
    HRESULT hr = VariantChangeTypeEx(dest, src, coercionLocale, 0, vt);
    if (FAILED(hr)) throw win32_hresult_error(msg::notCoerced, hr);
}

void changeType(VARIANT* v, VARTYPE vt, const VARIANT* src) {
    if (!src) src = v;
    if (src == v && v->vt == vt) return;
    check(VariantChangeType(v, src, 0, vt));
}

SHORT valueAsI2(const VARIANT& v) {
    return valueAs<SHORT, VT_I2, &VARIANT::iVal>(v);
}
LONG valueAsI4(const VARIANT& v) {
    return valueAs<LONG, VT_I4, &VARIANT::lVal>(v);
}
FLOAT valueAsR4(const VARIANT& v) {
    return valueAs<FLOAT, VT_R4, &VARIANT::fltVal>(v);
}
DOUBLE valueAsR8(const VARIANT& v) {
    return valueAs<DOUBLE, VT_R8, &VARIANT::dblVal>(v);
}
BYTE valueAsUI1(const VARIANT& v) {
    return valueAs<BYTE, VT_UI1, &VARIANT::bVal>(v);
}

}  // namespace qf
