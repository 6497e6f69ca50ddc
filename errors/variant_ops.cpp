#include "errors/variant_ops.h"

#include "errors/messages.h"
#include "errors/win32_error.h"
#include "quillform/comdef.h"
#include "quillform/holders.h"

namespace {

void Check(HRESULT hr) {
    if (FAILED(hr)) _com_issue_error(hr);
}

template <class T, VARTYPE vt, T VARIANT::*field>
T ValueAs(const VARIANT& v) {
    if (v.vt == vt) return v.*field;
    qf::unique_variant temporary;
    ChangeType(&temporary, vt, &v);
    return temporary.*field;
}

}  // namespace

void VariantCopyNew(VARIANT* dest, const VARIANT* src) {
    VariantInit(dest);
    Check(VariantCopy(dest, src));
}

void VariantAssign(VARIANT* dest, const VARIANT* src) {
    Check(VariantCopy(dest, src));
}

void VariantClearChecked(VARIANT* v) {
    Check(VariantClear(v));
}

void CoerceVariant(VARIANT* dest, const VARIANT* src, VARTYPE vt) {
    HRESULT hr = VariantChangeTypeEx(dest, src, kCoercionLocale, 0, vt);
    if (FAILED(hr)) throw win32_hresult_error(msg::NotCoerced, hr);
}

void ChangeType(VARIANT* v, VARTYPE vt, const VARIANT* src) {
    if (!src) src = v;
    if (src == v && v->vt == vt) return;
    Check(VariantChangeType(v, src, 0, vt));
}

SHORT ValueAsI2(const VARIANT& v) {
    return ValueAs<SHORT, VT_I2, &VARIANT::iVal>(v);
}
LONG ValueAsI4(const VARIANT& v) {
    return ValueAs<LONG, VT_I4, &VARIANT::lVal>(v);
}
FLOAT ValueAsR4(const VARIANT& v) {
    return ValueAs<FLOAT, VT_R4, &VARIANT::fltVal>(v);
}
DOUBLE ValueAsR8(const VARIANT& v) {
    return ValueAs<DOUBLE, VT_R8, &VARIANT::dblVal>(v);
}
BYTE ValueAsUI1(const VARIANT& v) {
    return ValueAs<BYTE, VT_UI1, &VARIANT::bVal>(v);
}
