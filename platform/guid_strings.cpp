// Class and interface identifiers as text.
//
// CLSIDFromString takes a text that does not begin with a brace for a ProgID,
// as recorded. IIDFromString tells a text of the wrong
// length (E_INVALIDARG) from a malformed one of the right length
// (CO_E_IIDSTRING), as recorded. A null text is GUID_NULL. A failed parse
// leaves GUID_NULL in the result rather than the recorded half-read value.
#include <cstring>
#include <string_view>

#include "guid_text.h"
#include "quillform/objbase.h"

using qf::platform::formatGuid;
using qf::platform::kGuidTextLength;
using qf::platform::parseGuid;

namespace {

std::u16string_view textOf(LPCOLESTR s) {
    return s ? std::u16string_view(s) : std::u16string_view();
}

HRESULT stringFromGuid(REFGUID guid, LPOLESTR* out) {
    if (!out) return E_INVALIDARG;
    *out = static_cast<LPOLESTR>(CoTaskMemAlloc((kGuidTextLength + 1) * sizeof(OLECHAR)));
    if (!*out) return E_OUTOFMEMORY;
    char16_t text[kGuidTextLength + 1];
    formatGuid(guid, text);
    std::memcpy(*out, text, sizeof text);
    return S_OK;
}

}  // namespace

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
    if (!lpsz || cchMax < static_cast<int>(kGuidTextLength + 1)) return 0;
    char16_t text[kGuidTextLength + 1];
    formatGuid(rguid, text);
    std::memcpy(lpsz, text, sizeof text);
    return static_cast<int>(kGuidTextLength + 1);
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
    return stringFromGuid(rclsid, lplpsz);
}

HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) {
    return stringFromGuid(rclsid, lplpsz);
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
    if (!pclsid) return E_INVALIDARG;
    *pclsid = IID_NULL;
    if (!lpsz) return S_OK;
    if (lpsz[0] != u'{') return SUCCEEDED(CLSIDFromProgID(lpsz, pclsid)) ? S_OK : CO_E_CLASSSTRING;
    if (!parseGuid(textOf(lpsz), *pclsid)) {
        *pclsid = IID_NULL;
        return CO_E_CLASSSTRING;
    }
    return S_OK;
}

HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
    if (!lpiid) return E_INVALIDARG;
    *lpiid = IID_NULL;
    if (!lpsz) return S_OK;
    if (textOf(lpsz).size() != kGuidTextLength) return E_INVALIDARG;
    if (!parseGuid(textOf(lpsz), *lpiid)) {
        *lpiid = IID_NULL;
        return CO_E_IIDSTRING;
    }
    return S_OK;
}
