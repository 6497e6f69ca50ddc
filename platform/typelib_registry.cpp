// Type libraries in the registry, under HKEY_CLASSES_ROOT:
//
//   TypeLib\{libid}\<major>.<minor>             (default) = the library's help string
//                   \<lcid>\<win32|win64|...>   (default) = the library's full path
//                   \FLAGS                      (default) = its library flags, decimal
//                   \HELPDIR                    (default) = its help directory
//   Interface\{iid}                             (default) = the interface's name
//                   \ProxyStubClsid, \ProxyStubClsid32 (default) = the automation marshaler
//                   \TypeLib                    (default) = {libid}, Version = <major>.<minor>
//
// Versions and locales are hexadecimal, as the platform writes them. Only
// automation-compatible interfaces get Interface keys.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "guid_text.h"
#include "quillform/holders.h"
#include "quillform/oaidl.h"
#include "quillform/win32.h"
#include "quillform/winreg.h"
#include "typelib_loader.h"

namespace qf::platform {

namespace {

// The automation marshaler that proxies automation-compatible interfaces.
constexpr char16_t kAutomationProxy[] = u"{00020424-0000-0000-C000-000000000046}";

using Text = std::u16string;

// Widens one char to one UTF-16 unit without decoding, so it is meant for plain ASCII such as the
// digits made below.
Text Ascii(const std::string& s) {
    return Text(s.begin(), s.end());
}
// Lower case, with no prefix and no padding: locale 1033 becomes "409" and 0 becomes "0". Lookup
// and registration both build their key names here, so they agree on the spelling.
Text Hex(unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", value);
    return Ascii(buffer);
}
Text GuidText(const GUID& g) {
    // One unit more than the text itself, for the terminator that the conversion to Text on return
    // relies on.
    char16_t text[kGuidTextLength + 1];
    formatGuid(g, text);
    return text;
}
Text VersionText(WORD major, WORD minor) {
    return Hex(major) + u"." + Hex(minor);
}
const char16_t* SyskindKey(SYSKIND kind) {
    switch (kind) {
        case SYS_WIN16:
            return u"win16";
        case SYS_WIN32:
            return u"win32";
        case SYS_MAC:
            return u"mac";
        // SYS_WIN64 takes this branch, and so does a value that has no case of its own.
        default:
            return u"win64";
    }
}
const OLECHAR* W(const Text& t) {
    return t.c_str();
}

// Folds every registry error into one COM result; the original status code is not passed on.
HRESULT FromStatus(LSTATUS status) {
    return status == ERROR_SUCCESS ? S_OK : TYPE_E_REGISTRYACCESS;
}

// Creates HKEY_CLASSES_ROOT\path and sets one string value in it.
HRESULT SetString(const Text& path, const char16_t* name, const Text& data) {
    unique_hkey key;
    LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, W(path), 0, nullptr, 0, KEY_WRITE, nullptr,
                                     key.put(), nullptr);
    if (status != ERROR_SUCCESS) return FromStatus(status);
    // The size is in bytes and includes the terminator, as REG_SZ requires: a three-character text
    // is written as 8 bytes.
    return FromStatus(RegSetValueExW(key.get(), name, 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(data.c_str()),
                                     static_cast<DWORD>((data.size() + 1) * sizeof(char16_t))));
}

struct StringValue {
    Text key;
    const char16_t* name;  // null: the key's default value
    Text data;
};

// Sets each value in turn; the first failure ends the list.
HRESULT SetStrings(std::initializer_list<StringValue> values) {
    // There is no rollback: values written before a failure remain in the registry.
    for (const StringValue& v : values) {
        HRESULT hr = SetString(v.key, v.name, v.data);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// The default value of HKEY_CLASSES_ROOT\path, or nothing.
std::optional<Text> GetString(const Text& path, const char16_t* name = nullptr) {
    unique_hkey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, W(path), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0, bytes = 0;
    const char16_t* value = name;
    // The first query passes no buffer and only learns the type and size.
    if (RegQueryValueExW(key.get(), value, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    // One unit larger than the reported size, which also leaves room when the size in bytes is
    // odd.
    Text data(bytes / sizeof(char16_t) + 1, u'\0');
    if (RegQueryValueExW(key.get(), value, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    // The stored size normally counts a terminator. For "win" the query reports 8 bytes, data
    // starts with 5 units, is cut to 4 here, and the loop below drops the trailing null to leave
    // 3.
    data.resize(std::min<std::size_t>(data.size(), bytes / sizeof(char16_t)));
    while (!data.empty() && data.back() == u'\0') data.pop_back();
    return data;
}

// The names of the subkeys of HKEY_CLASSES_ROOT\path.
std::vector<Text> Subkeys(const Text& path) {
    // The names are copied out before the function returns, so callers can delete keys while they
    // go through the list. A key that cannot be opened gives an empty list, the same as one
    // without subkeys.
    std::vector<Text> names;
    unique_hkey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, W(path), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        OLECHAR name[256];
        // Set again on each pass because the call replaces it with the length of the name it
        // returned. Key names have at most 255 characters, so 256 leaves room for the terminator.
        DWORD length = 256;
        if (RegEnumKeyExW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

bool HasSubkeys(const Text& path) {
    return !Subkeys(path).empty();
}

// The first call clears what lies below the key and the second removes the key itself if it is
// still there. Both results are ignored, so deleting a key that does not exist is not an error.
void DeleteTree(const Text& path) {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, W(path));
    RegDeleteKeyW(HKEY_CLASSES_ROOT, W(path));
}

// "1.0" or "a.1f" as numbers.
bool ParseVersion(const Text& text, unsigned& major, unsigned& minor) {
    std::string narrow(text.begin(), text.end());
    char dot = 0, rest = 0;
    // Exactly three conversions must succeed. "a.1f" gives 10 and 31; "1" stops after one
    // conversion, and "1.0x" reaches the fourth through its extra character, so both are refused.
    return std::sscanf(narrow.c_str(), "%x%c%x%c", &major, &dot, &minor, &rest) == 3 && dot == '.';
}

// The interfaces of a library that the registry names: automation-compatible
// interfaces and dispatch interfaces.
template <class F>
HRESULT ForEachRegisteredInterface(ITypeLib* lib, F each) {
    // Calls each with the identifier and name of every matching type in library order. The first
    // failure, from the library or from each, ends the walk and is returned.
    for (UINT i = 0, n = lib->GetTypeInfoCount(); i < n; ++i) {
        com_ptr<ITypeInfo> info;
        HRESULT hr = lib->GetTypeInfo(i, info.put());
        if (FAILED(hr)) return hr;
        TYPEATTR* attr = nullptr;
        hr = info->GetTypeAttr(&attr);
        if (FAILED(hr)) return hr;
        // A dispatch interface always qualifies; a plain interface needs the automation or the
        // dual flag. Other kinds, such as enumerations and classes, are skipped.
        bool automation = attr->typekind == TKIND_DISPATCH ||
                          (attr->typekind == TKIND_INTERFACE &&
                           (attr->wTypeFlags & (TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDUAL)));
        // Copied because attr is given back on the next line, before the callback needs the
        // identifier.
        GUID iid = attr->guid;
        info->ReleaseTypeAttr(attr);
        if (!automation) continue;
        unique_bstr name;
        hr = info->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr);
        if (FAILED(hr)) return hr;
        hr = each(iid, Text(name.get(), name.length()));
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

}  // namespace

// The registered path of a library: the highest minor version at or above
// minor under major, in the locale asked, its primary language, or neutral.
std::optional<Text> RegisteredTypeLibPath(const GUID& libid, WORD major, WORD minor, LCID lcid) {
    Text root = u"TypeLib\\" + GuidText(libid);
    // Minor versions count as backward compatible, so the highest one wins. If 1.0, 1.2 and 1.5
    // are registered, a request for 1.2 gets 1.5, and a request for 1.6 or 2.0 gets nothing.
    std::optional<unsigned> best;
    for (const Text& version : Subkeys(root)) {
        unsigned ma = 0, mi = 0;
        if (ParseVersion(version, ma, mi) && ma == major && mi >= minor && (!best || mi > *best))
            best = mi;
    }
    if (!best) return std::nullopt;
    // Only the chosen version is searched from here on; an older one that also matched is not
    // tried if this one has no path.
    Text versionKey = root + u"\\" + VersionText(major, static_cast<WORD>(*best));
    // The low ten bits of a locale are its primary language, so 0x409 is looked up as "409", then
    // "9", then "0". Within each locale a win64 path is preferred to a win32 one.
    for (LCID candidate : {lcid, static_cast<LCID>(lcid & 0x3FF), LCID{0}})
        for (const char16_t* platform : {u"win64", u"win32"})
            if (auto path = GetString(versionKey + u"\\" + Hex(candidate) + u"\\" + platform))
                return path;
    return std::nullopt;
}

}  // namespace qf::platform

using qf::platform::Text;

extern "C" HRESULT QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid,
                                         BSTR* lpbstrPathName) {
    if (!lpbstrPathName) return E_INVALIDARG;
    *lpbstrPathName = nullptr;
    // Callers of this C interface cannot receive C++ exceptions, so running out of memory becomes
    // a result code here and in the two registration functions.
    try {
        std::optional<Text> path = qf::platform::RegisteredTypeLibPath(guid, wMaj, wMin, lcid);
        if (!path) return TYPE_E_LIBNOTREGISTERED;
        *lpbstrPathName = SysAllocStringLen(path->data(), static_cast<UINT>(path->size()));
        return *lpbstrPathName ? S_OK : E_OUTOFMEMORY;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

extern "C" HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                                  ITypeLib** pptlib) {
    if (!pptlib) return E_INVALIDARG;
    *pptlib = nullptr;
    // The holder frees the string on each way out, including a failed load.
    qf::unique_bstr path;
    HRESULT hr = QueryPathOfRegTypeLib(rguid, wVerMajor, wVerMinor, lcid, path.put());
    if (FAILED(hr)) return hr;
    return LoadTypeLib(path.get(), pptlib);
}

extern "C" HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
    using namespace qf::platform;
    if (!ptlib || !szFullPath) return E_INVALIDARG;
    try {
        TLIBATTR* attr = nullptr;
        HRESULT hr = ptlib->GetLibAttr(&attr);
        if (FAILED(hr)) return hr;
        // A copy, because the library frees the original on the next line while the values are
        // needed to the end of the function.
        const TLIBATTR a = *attr;
        ptlib->ReleaseTLibAttr(attr);
        qf::unique_bstr name, doc;
        hr = ptlib->GetDocumentation(-1, name.put(), doc.put(), nullptr, nullptr);
        if (FAILED(hr)) return hr;

        Text libid = GuidText(a.guid);
        Text version = VersionText(a.wMajorVerNum, a.wMinorVerNum);
        Text versionKey = u"TypeLib\\" + libid + u"\\" + version;
        Text path(szFullPath);
        // Without a help directory, the library's own directory.
        std::size_t slash = path.find_last_of(u"/\\");
        // For "C:\libs\a.tlb" this gives "C:\libs"; a path without any separator gives an empty
        // help directory.
        Text helpDir = szHelpDir             ? Text(szHelpDir)
                       : slash == Text::npos ? Text()
                                             : path.substr(0, slash);
        // A library without a help string reports a null doc, and its name then serves as the
        // title.
        BSTR title = doc ? doc.get() : name.get();
        HRESULT written = SetStrings({
            {versionKey, nullptr, Text(title, SysStringLen(title))},
            {versionKey + u"\\" + Hex(a.lcid) + u"\\" + SyskindKey(a.syskind), nullptr, path},
            {versionKey + u"\\FLAGS", nullptr,
             Ascii(std::to_string(a.wLibFlags & ~LIBFLAG_FHASDISKIMAGE))},
            {versionKey + u"\\HELPDIR", nullptr, helpDir},
        });
        if (FAILED(written)) return written;
        // Reached only after the library's own keys are written, so an interface does not point to
        // a version that is not registered.
        return ForEachRegisteredInterface(ptlib, [&](const GUID& iid, const Text& typeName) {
            Text key = u"Interface\\" + GuidText(iid);
            return SetStrings({
                {key, nullptr, typeName},
                {key + u"\\ProxyStubClsid", nullptr, kAutomationProxy},
                {key + u"\\ProxyStubClsid32", nullptr, kAutomationProxy},
                {key + u"\\TypeLib", nullptr, libid},
                {key + u"\\TypeLib", u"Version", version},
            });
        });
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

extern "C" HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                                     SYSKIND syskind) {
    using namespace qf::platform;
    try {
        Text libid = GuidText(libID);
        Text libKey = u"TypeLib\\" + libid;
        Text version = VersionText(wVerMajor, wVerMinor);
        Text versionKey = libKey + u"\\" + version;
        Text localeKey = versionKey + u"\\" + Hex(lcid);
        Text platformKey = localeKey + u"\\" + SyskindKey(syskind);
        // Read before anything is deleted, since the path is needed to open the library and find
        // its interfaces. The version must match exactly here, with no search for a higher minor
        // one.
        std::optional<Text> path = GetString(platformKey);
        if (!path) return TYPE_E_REGISTRYACCESS;

        // The interfaces this library registered, as far as the library can
        // still be read; an interface registered by another library stays.
        qf::com_ptr<ITypeLib> lib;
        // If the library cannot be opened, its interface keys stay and the library's own keys are
        // still removed.
        if (SUCCEEDED(LoadTypeLib(W(*path), lib.put())))
            ForEachRegisteredInterface(lib.get(), [&](const GUID& iid, const Text&) {
                Text key = u"Interface\\" + GuidText(iid);
                // Both the library and the version must match. If version 2.0 has since taken over
                // an interface, unregistering 1.0 leaves its key alone. A missing value compares
                // unequal, so such a key stays too.
                if (GetString(key + u"\\TypeLib") == libid &&
                    GetString(key + u"\\TypeLib", u"Version") == version)
                    DeleteTree(key);
                return S_OK;
            });

        // Deletion goes from the innermost key outwards, because each later test looks at what the
        // step before has left: another platform keeps the locale, another locale keeps the
        // version, and another version keeps the library key.
        DeleteTree(platformKey);
        if (!HasSubkeys(localeKey)) DeleteTree(localeKey);
        bool otherLocales = false;
        // FLAGS and HELPDIR belong to the version as a whole, so they do not count as a reason to
        // keep it.
        for (const Text& sub : Subkeys(versionKey))
            otherLocales = otherLocales || (sub != u"FLAGS" && sub != u"HELPDIR");
        if (!otherLocales) DeleteTree(versionKey);
        if (!HasSubkeys(libKey)) DeleteTree(libKey);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
