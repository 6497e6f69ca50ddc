// Loading type libraries: LoadTypeLib, LoadTypeLibEx, and the imports of a
// loaded library.
//
// A path names a file of the binary type description, or a module whose
// "TYPELIB" resource holds one: the path alone means resource 1, the path
// followed by "\N" resource N. Nothing is registered implicitly: only
// REGKIND_REGISTER writes the registry.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "quillform/holders.h"
#include "quillform/win32.h"
#include "typelib_loader.h"
#include "typelib_objects.h"

namespace qf::platform {

namespace {

constexpr char kElfMagic[] = {0x7F, 'E', 'L', 'F'};

std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool IsModule(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 4 && std::equal(kElfMagic, kElfMagic + 4, bytes.begin());
}

HRESULT FromBytes(const std::vector<std::uint8_t>& bytes, TypeLibOrigin origin, ITypeLib** out) {
    std::optional<typelib::Library> lib = typelib::Decode(bytes);
    if (!lib) return TYPE_E_INVDATAREAD;
    return CreateTypeLibObject(std::move(*lib), std::move(origin), out);
}

}  // namespace

HRESULT LoadTypeLibFromPath(const std::string& path, ITypeLib** out) noexcept {
    *out = nullptr;
    try {
        TypeLibOrigin origin;
        std::error_code ec;
        origin.path = std::filesystem::absolute(path, ec).lexically_normal().string();
        if (ec) return TYPE_E_CANTLOADLIBRARY;
        std::optional<std::vector<std::uint8_t>> bytes = ReadFile(origin.path);
        if (!bytes) {
            // "module\N": resource N of the module.
            std::size_t slash = origin.path.rfind('\\');
            if (slash == std::string::npos || slash + 1 == origin.path.size() ||
                origin.path.find_first_not_of("0123456789", slash + 1) != std::string::npos ||
                origin.path.size() - slash > 6)
                return TYPE_E_CANTLOADLIBRARY;
            origin.resource = static_cast<unsigned>(std::stoul(origin.path.substr(slash + 1)));
            origin.path.resize(slash);
            bytes = ReadFile(origin.path);
            if (!bytes || !IsModule(*bytes)) return TYPE_E_CANTLOADLIBRARY;
        }
        if (IsModule(*bytes)) {
            origin.module = true;
            if (origin.resource == 0) origin.resource = 1;
            std::optional<std::vector<std::uint8_t>> resource =
                ModuleTypeLibResource(origin.path, origin.resource);
            if (!resource) return TYPE_E_CANTLOADLIBRARY;
            return FromBytes(*resource, std::move(origin), out);
        }
        return FromBytes(*bytes, std::move(origin), out);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT LoadImportedTypeLib(const typelib::Import& import, const TypeLibOrigin& origin,
                            ITypeLib** out) noexcept {
    *out = nullptr;
    GUID libid;
    std::memcpy(&libid, &import.libid, sizeof libid);
    HRESULT registered = LoadRegTypeLib(libid, import.major, import.minor, 0, out);
    if (SUCCEEDED(registered)) return registered;
    try {
        // The library a module carries beside its own, or the file of that
        // name beside the importing file.
        std::vector<std::string> candidates;
        if (origin.module) {
            for (unsigned n = 1; n <= kMaxModuleTypeLibs; ++n)
                if (n != origin.resource)
                    candidates.push_back(origin.path + "\\" + std::to_string(n));
        } else {
            candidates.push_back(
                (std::filesystem::path(origin.path).parent_path() / import.file).string());
        }
        for (const std::string& candidate : candidates) {
            com_ptr<ITypeLib> lib;
            if (FAILED(LoadTypeLibFromPath(candidate, lib.put()))) continue;
            TLIBATTR* attr = nullptr;
            if (FAILED(lib->GetLibAttr(&attr))) continue;
            bool match = attr->guid == libid && attr->wMajorVerNum == import.major &&
                         attr->wMinorVerNum >= import.minor;
            lib->ReleaseTLibAttr(attr);
            if (match) {
                *out = lib.detach();
                return S_OK;
            }
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return registered;
}

}  // namespace qf::platform

extern "C" HRESULT LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib) {
    if (!pptlib) return E_INVALIDARG;
    *pptlib = nullptr;
    if (!szFile) return E_INVALIDARG;
    std::string path;
    if (!qf::platform::ToUtf8(szFile, path)) return E_OUTOFMEMORY;
    qf::com_ptr<ITypeLib> lib;
    HRESULT hr = qf::platform::LoadTypeLibFromPath(path, lib.put());
    if (FAILED(hr)) return hr;
    if (regkind == REGKIND_REGISTER) {
        hr = RegisterTypeLib(lib.get(), szFile, nullptr);
        if (FAILED(hr)) return hr;
    }
    *pptlib = lib.detach();
    return S_OK;
}

extern "C" HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib) {
    return LoadTypeLibEx(szFile, REGKIND_NONE, pptlib);
}

namespace qf::platform {

bool ToUtf8(LPCOLESTR text, std::string& out) noexcept {
    try {
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
        if (size <= 0) return false;
        out.assign(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
        out.pop_back();  // the NUL
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace qf::platform
