// Small helpers for the registry tests: values as bytes, strings as REG_SZ
// data, and a key's values and subkeys read back through the Reg* functions.
#pragma once

#include <string>
#include <vector>

#include "quillform/winreg.h"

namespace qf::test {

using Bytes = std::vector<BYTE>;

// UTF-16 text with its terminating NUL, as REG_SZ data.
inline Bytes stringData(std::u16string_view text) {
    Bytes bytes;
    for (const char16_t c : text) {
        bytes.push_back(static_cast<BYTE>(c & 0xFF));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

struct ReadValue {
    LSTATUS status = ERROR_SUCCESS;
    DWORD type = REG_NONE;
    Bytes data;
};

inline ReadValue queryValue(HKEY root, const char16_t* path, const char16_t* name) {
    ReadValue result;
    HKEY key = nullptr;
    result.status = RegOpenKeyExW(root, path, 0, KEY_READ, &key);
    if (result.status != ERROR_SUCCESS) return result;
    DWORD size = 0;
    result.status = RegQueryValueExW(key, name, nullptr, &result.type, nullptr, &size);
    if (result.status == ERROR_SUCCESS) {
        result.data.resize(size);
        result.status = RegQueryValueExW(key, name, nullptr, &result.type, result.data.data(), &size);
    }
    RegCloseKey(key);
    return result;
}

// The string a REG_SZ value holds, or "<status N>" / "<type N>" when it holds
// none.
inline std::u16string queryString(HKEY root, const char16_t* path, const char16_t* name = nullptr) {
    const ReadValue v = queryValue(root, path, name);
    if (v.status != ERROR_SUCCESS) {
        const std::string status = "<status " + std::to_string(v.status) + ">";
        return std::u16string(status.begin(), status.end());
    }
    if (v.type != REG_SZ || v.data.size() < 2) return u"<not a string>";
    std::u16string text;
    for (std::size_t i = 0; i + 1 < v.data.size(); i += 2)
        text += static_cast<char16_t>(v.data[i] | (v.data[i + 1] << 8));
    if (!text.empty() && text.back() == 0) text.pop_back();
    return text;
}

inline LSTATUS setValue(HKEY root, const char16_t* path, const char16_t* name, DWORD type,
                        const Bytes& data) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return status;
    status = RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    return status;
}

inline LSTATUS setString(HKEY root, const char16_t* path, const char16_t* name,
                         std::u16string_view text) {
    return setValue(root, path, name, REG_SZ, stringData(text));
}

inline bool keyExists(HKEY root, const char16_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The names of a key's subkeys, in the order RegEnumKeyExW gives them.
inline std::vector<std::u16string> subkeyNames(HKEY root, const char16_t* path) {
    std::vector<std::u16string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
        char16_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
}

}  // namespace qf::test
