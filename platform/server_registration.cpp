// Running registration scripts (include/quillform/server_registration.h): the
// script is read whole, then its keys are written or removed through the
// Reg* functions, stopping at the first failure.
#include <string>

#include "quillform/holders.h"
#include "quillform/server_registration.h"
#include "quillform/winreg.h"
#include "registration_script.h"
#include "registry_tree.h"
#include "server_module_path.h"
#include "utf8_text.h"

namespace {

using qf::platform::KeyRule;
using qf::platform::ScriptError;
using qf::platform::ScriptKey;
using qf::platform::ScriptReplacements;
using qf::platform::ScriptRoot;

// A registry failure: the call's status.
struct RegistryStatus {
    LSTATUS status;
};

void check(LSTATUS status) {
    if (status != ERROR_SUCCESS) throw RegistryStatus{status};
}

// Deleting what is already gone is no failure.
void checkDeleted(LSTATUS status) {
    if (status != ERROR_FILE_NOT_FOUND) check(status);
}

// The platform's wide characters are UTF-16 units, whatever the compiler calls
// them (char16_t here, wchar_t on Windows).
LPCWSTR wide(const std::u16string& text) {
    return reinterpret_cast<LPCWSTR>(text.c_str());
}
std::u16string_view units(LPCOLESTR text) {
    return reinterpret_cast<const char16_t*>(text);
}

LPCWSTR valueName(const std::u16string& name) {
    return name.empty() ? nullptr : wide(name);
}

void registerKey(HKEY parent, const ScriptKey& k) {
    if (k.rule == KeyRule::Delete || k.rule == KeyRule::ForceRemove) {
        checkDeleted(RegDeleteTreeW(parent, wide(k.name)));
        if (k.rule == KeyRule::Delete) return;
    }
    qf::unique_hkey key;
    check(RegCreateKeyExW(parent, wide(k.name), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                          nullptr, key.put(), nullptr));
    for (const auto& v : k.values)
        check(RegSetValueExW(key.get(), valueName(v.name), 0, v.type, v.data.data(),
                             static_cast<DWORD>(v.data.size())));
    for (const ScriptKey& sub : k.subkeys) registerKey(key.get(), sub);
}

void unregisterKey(HKEY parent, const ScriptKey& k) {
    if (k.rule == KeyRule::Delete) return;
    if (k.rule == KeyRule::ForceRemove) {
        checkDeleted(RegDeleteTreeW(parent, wide(k.name)));
        return;
    }
    {
        qf::unique_hkey key;
        const LSTATUS opened = RegOpenKeyExW(parent, wide(k.name), 0, KEY_ALL_ACCESS, key.put());
        if (opened == ERROR_FILE_NOT_FOUND) return;
        check(opened);
        // The key's default value goes with the key; named values by name.
        for (const auto& v : k.values)
            if (!v.name.empty()) checkDeleted(RegDeleteValueW(key.get(), wide(v.name)));
        for (const ScriptKey& sub : k.subkeys) unregisterKey(key.get(), sub);
        if (k.rule == KeyRule::NoRemove) return;
        DWORD subkeys = 0;
        check(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr));
        if (subkeys) return;  // keys of others stay, and so does their parent
    }
    checkDeleted(RegDeleteKeyW(parent, wide(k.name)));
}

// Hands the calling thread an error object that describes the failure.
void setErrorDescription(const std::string& text) {
    qf::com_ptr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.put()))) return;
    const std::u16string text16 = qf::platform::utf16FromUtf8(text).value_or(u"");
    create->SetDescription(const_cast<LPOLESTR>(wide(text16)));
    const std::u16string source = u"Registration script";
    create->SetSource(const_cast<LPOLESTR>(wide(source)));
    qf::com_ptr<IErrorInfo> info;
    if (SUCCEEDED(create.query(IID_IErrorInfo, info))) SetErrorInfo(0, info.get());
}

HRESULT runScript(std::u16string_view script, BOOL bRegister, const ScriptReplacements& replacements) {
    try {
        const std::vector<ScriptRoot> roots = qf::platform::parseRegistrationScript(script, replacements);
        for (const ScriptRoot& root : roots)
            for (const ScriptKey& k : root.keys) {
                if (bRegister)
                    registerKey(root.root, k);
                else
                    unregisterKey(root.root, k);
            }
        return S_OK;
    } catch (const ScriptError& e) {
        setErrorDescription(std::string("The registration script cannot be read: ") + e.what());
        return DISP_E_EXCEPTION;
    } catch (const RegistryStatus& s) {
        // An older error object must not pass for this failure's cause.
        if (*QfRegistryProblem())
            setErrorDescription(QfRegistryProblem());
        else
            SetErrorInfo(0, nullptr);
        return HRESULT_FROM_WIN32(s.status);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void addReplacements(ScriptReplacements& into, const QF_REGMAP_ENTRY* entries) {
    for (; entries && entries->szKey; ++entries) {
        const auto key = qf::platform::utf8FromUtf16(units(entries->szKey));
        into[qf::platform::foldedName(key.value_or(""))] = std::u16string(entries->szData ? units(entries->szData) : u"");
    }
}

}  // namespace

HRESULT QfRunRegistrationScript(LPCOLESTR script, BOOL bRegister, const QF_REGMAP_ENTRY* replacements) {
    if (!script) return E_INVALIDARG;
    try {
        ScriptReplacements map;
        addReplacements(map, replacements);
        return runScript(units(script), bRegister, map);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT QfUpdateRegistryFromResource(HMODULE module, UINT resourceId, BOOL bRegister,
                                     const QF_REGMAP_ENTRY* replacements) {
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(resourceId), wide(u"REGISTRY"));
    if (!found) {
        SetErrorInfo(0, nullptr);
        return HRESULT_FROM_WIN32(GetLastError());
    }
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
    std::string_view text(bytes, SizeofResource(module, found));
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    try {
        const std::optional<std::u16string> script = qf::platform::utf16FromUtf8(text);
        if (!script) {
            setErrorDescription("The registration script cannot be read: it is not UTF-8 text");
            return DISP_E_EXCEPTION;
        }
        ScriptReplacements map;
        addReplacements(map, replacements);
        if (!map.count("module")) {
            HRESULT hr = S_OK;
            map["module"] = qf::platform::serverModulePath(module, hr);
            if (FAILED(hr)) return hr;
        }
        return runScript(*script, bRegister, map);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
