// Binary resources: FindResourceA/FindResourceW, LoadResource, LockResource and
// SizeofResource over the binary resources that modules registered
// (module_resources.cpp).
//
// A resource handle is the address of the module's own table entry, and the
// loaded resource is the entry's data: both live as long as the module's
// registration, as a resource lives as long as its module on the platform.
#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "module_resource_lookup.h"

namespace {

using qf::platform::RegisteredResources;

// A type or name as the tables spell it: "#<n>" for an integer ID, otherwise
// the text in upper case. Empty when the text cannot name any resource here
// (characters outside ASCII).
template <typename Char>
std::string designator(const Char* text) {
    if (IS_INTRESOURCE(text))
        return "#" + std::to_string(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(text)));
    std::string result;
    for (; *text; ++text) {
        const auto c = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(*text));
        if (c == 0 || c > 0x7F) return {};
        result += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
    }
    // "#0101" names ID 101, as MAKEINTRESOURCE(101) does.
    if (result.size() > 1 && result[0] == '#') {
        unsigned value = 0;
        const char* end = result.data() + result.size();
        const auto [last, ec] = std::from_chars(result.data() + 1, end, value);
        if (ec == std::errc() && last == end && value <= 0xFFFF) return "#" + std::to_string(value);
    }
    return result;
}

// The integer ID a name designator stands for, if it is one.
std::optional<UINT> nameId(std::string_view name) {
    if (name.size() < 2 || name[0] != '#') return std::nullopt;
    UINT value = 0;
    const auto [last, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), value);
    if (ec != std::errc() || last != name.data() + name.size()) return std::nullopt;
    return value;
}

HRSRC findResource(HMODULE module, const std::string& name, const std::string& type) {
    RegisteredResources r;
    if (!qf::platform::findModuleResources(module, r) || r.binaryCount == 0) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    const QF_BINARY_RESOURCE* end = r.binaries + r.binaryCount;
    const auto ofType = [&](const QF_BINARY_RESOURCE& e) { return !type.empty() && type == e.type; };
    if (std::none_of(r.binaries, end, ofType)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    const std::optional<UINT> id = nameId(name);
    const auto* hit = std::find_if(r.binaries, end, [&](const QF_BINARY_RESOURCE& e) {
        return id && e.id == *id && ofType(e);
    });
    if (hit == end) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HRSRC>(const_cast<QF_BINARY_RESOURCE*>(hit));
}

template <typename Char>
HRSRC findResourceOf(HMODULE module, const Char* name, const Char* type) {
    if (!name || !type) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return findResource(module, designator(name), designator(type));
}

const QF_BINARY_RESOURCE* entry(HRSRC resource) {
    return reinterpret_cast<const QF_BINARY_RESOURCE*>(resource);
}

}  // namespace

HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
    return findResourceOf(hModule, lpName, lpType);
}

HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
    return findResourceOf(hModule, lpName, lpType);
}

HGLOBAL LoadResource(HMODULE, HRSRC hResInfo) {
    if (!hResInfo) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<BYTE*>(entry(hResInfo)->data);
}

LPVOID LockResource(HGLOBAL hResData) {
    return hResData;
}

DWORD SizeofResource(HMODULE, HRSRC hResInfo) {
    if (!hResInfo) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return entry(hResInfo)->size;
}
