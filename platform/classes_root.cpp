/*
 * Builds key paths for classes and reads default values under HKEY_CLASSES_ROOT as UTF-16 text. A
 * path from classKeyPath can go straight to classesRootDefault, which opens the key, sizes the
 * value, then reads it; a failure at any of these steps gives nullopt.
 */
#include "classes_root.h"

#include "guid_text.h"
#include "quillform/winreg.h"

namespace qf::platform {
namespace {

// Closes the key on every path out.
struct OpenKey {
    HKEY key = nullptr;
    ~OpenKey() {
        if (key) RegCloseKey(key);
    }
};

}  // namespace

std::optional<std::u16string> classesRootDefault(std::u16string_view key) {
    // RegOpenKeyExW needs a terminated name, which a string_view does not promise.
    const std::u16string name(key);
    OpenKey open;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_READ, &open.key) != ERROR_SUCCESS)
        return std::nullopt;
    // The value may change between asking its size and reading it: ask again.
    for (;;) {
        DWORD type = 0, bytes = 0;
        if (RegQueryValueExW(open.key, nullptr, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            return std::nullopt;
        std::u16string text(bytes / sizeof(char16_t), u'\0');
        const LSTATUS status = RegQueryValueExW(open.key, nullptr, nullptr, &type,
                                                reinterpret_cast<BYTE*>(text.data()), &bytes);
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) return std::nullopt;
        // The read has set bytes to the size actually stored, which may count terminators: "AB"
        // stored with one is 6 bytes, 3 units, and 2 after the trim.
        text.resize(bytes / sizeof(char16_t));
        while (!text.empty() && text.back() == u'\0') text.pop_back();
        return text;
    }
}

std::u16string classKeyPath(REFCLSID clsid, std::u16string_view subkey) {
    // The extra unit holds the terminator that the append below stops at.
    char16_t guid[kGuidTextLength + 1];
    formatGuid(clsid, guid);
    std::u16string path = u"CLSID\\";
    path += guid;
    if (!subkey.empty()) {
        path += u'\\';
        path += subkey;
    }
    return path;
}

}  // namespace qf::platform
