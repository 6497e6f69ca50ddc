// ProgIDs and classes: CLSIDFromProgID and ProgIDFromCLSID over
// HKEY_CLASSES_ROOT.
//
// A ProgID's own CLSID key answers; a ProgID without one follows its CurVer
// key to the current version's ProgID (the recorded platform follows no CurVer
// at all, so a version-independent ProgID registered with CurVer alone would
// not be found there). Every failure to find a CLSID is CO_E_CLASSSTRING.
#include <cstring>
#include <optional>
#include <string>

#include "classes_root.h"
#include "guid_text.h"
#include "quillform/objbase.h"

using qf::platform::classesRootDefault;
using qf::platform::classKeyPath;

namespace {

// More CurVer links than this are taken as a loop.
constexpr int kMaxCurVerLinks = 8;

bool validProgId(std::u16string_view progId) {
    // A backslash would walk into other keys of HKEY_CLASSES_ROOT.
    return !progId.empty() && progId.find(u'\\') == std::u16string_view::npos;
}

HRESULT clsidOfProgId(std::u16string progId, CLSID& clsid) {
    for (int link = 0; link <= kMaxCurVerLinks && validProgId(progId); ++link) {
        if (const auto text = classesRootDefault(progId + u"\\CLSID"))
            return qf::platform::parseGuid(*text, clsid) ? S_OK : CO_E_CLASSSTRING;
        std::optional<std::u16string> current = classesRootDefault(progId + u"\\CurVer");
        if (!current || *current == progId) break;
        progId = std::move(*current);
    }
    return CO_E_CLASSSTRING;
}

}  // namespace

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    *lpclsid = IID_NULL;
    const HRESULT hr = clsidOfProgId(lpszProgID, *lpclsid);
    if (FAILED(hr)) *lpclsid = IID_NULL;
    return hr;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
    if (!lplpszProgID) return E_INVALIDARG;
    *lplpszProgID = nullptr;
    const auto progId = classesRootDefault(classKeyPath(clsid, u"ProgID"));
    if (!progId || progId->empty()) return REGDB_E_CLASSNOTREG;
    const std::size_t bytes = (progId->size() + 1) * sizeof(OLECHAR);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, progId->c_str(), bytes);
    *lplpszProgID = copy;
    return S_OK;
}
