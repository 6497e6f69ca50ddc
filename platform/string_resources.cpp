// String resources: LoadStringA/LoadStringW over the string tables that
// modules registered (module_resources.cpp).
#include <algorithm>
#include <cstring>

#include "module_resource_lookup.h"

namespace {

using qf::platform::RegisteredResources;

const char* findText(const RegisteredResources& r, UINT id) {
    const QF_STRING_RESOURCE* end = r.strings + r.stringCount;
    if (r.stringsSorted) {
        const auto* it = std::lower_bound(
            r.strings, end, id, [](const QF_STRING_RESOURCE& e, UINT key) { return e.id < key; });
        return (it != end && it->id == id) ? it->text : nullptr;
    }
    const auto* it =
        std::find_if(r.strings, end, [id](const QF_STRING_RESOURCE& e) { return e.id == id; });
    return it != end ? it->text : nullptr;
}

// The text of a string resource, or null with the last error set. As in a
// compiled string table, an empty string is no string.
const char* loadText(HINSTANCE hInstance, UINT id) {
    RegisteredResources r;
    if (!qf::platform::findModuleResources(hInstance, r)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    const char* text = findText(r, id);
    if (!text || !*text) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return text;
}

}  // namespace

int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    if (!lpBuffer || cchBufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char* text = loadText(hInstance, uID);
    if (!text) {
        lpBuffer[0] = '\0';
        return 0;
    }
    const std::size_t n = std::min(std::strlen(text), static_cast<std::size_t>(cchBufferMax - 1));
    std::memcpy(lpBuffer, text, n);
    lpBuffer[n] = '\0';
    return static_cast<int>(n);
}

// The read-only pointer form (cchBufferMax 0) is not provided: the tables hold
// ANSI text, not the wide resource it would point at.
int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
    if (!lpBuffer || cchBufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char* text = loadText(hInstance, uID);
    if (!text) {
        lpBuffer[0] = 0;
        return 0;
    }
    // Code page 1252 has one unit per byte, so cutting the bytes cuts the text.
    const int n =
        static_cast<int>(std::min(std::strlen(text), static_cast<std::size_t>(cchBufferMax - 1)));
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, n, lpBuffer, n);
    lpBuffer[n] = 0;
    return n;
}
