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
#include "utf8_text.h"

namespace qf::platform {

namespace {

enum class FileKind { Missing, Module, Description, Other };

// A module file starts with the ELF header, a type description with the
// format's magic; a file of anything else is no type library, and is not
// read further.
FileKind KindOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return FileKind::Missing;
    unsigned char magic[4] = {};
    in.read(reinterpret_cast<char*>(magic), sizeof magic);
    if (in.gcount() != 4) return FileKind::Other;
    constexpr unsigned char kElf[] = {0x7F, 'E', 'L', 'F'};
    if (std::equal(magic, magic + 4, kElf)) return FileKind::Module;
    const std::uint32_t word =
        magic[0] | magic[1] << 8 | magic[2] << 16 | static_cast<std::uint32_t>(magic[3]) << 24;
    return word == typelib::kMagic ? FileKind::Description : FileKind::Other;
}

std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// Splits "module\N" into the module's path and N; false when path has no such end.
bool SplitResourceNumber(std::string& path, unsigned& number) {
    std::size_t slash = path.rfind('\\');
    if (slash == std::string::npos || slash + 1 == path.size() || path.size() - slash > 6 ||
        path.find_first_not_of("0123456789", slash + 1) != std::string::npos)
        return false;
    number = static_cast<unsigned>(std::stoul(path.substr(slash + 1)));
    if (number == 0) return false;  // resources are numbered from 1
    path.resize(slash);
    return true;
}

}  // namespace

HRESULT LoadTypeLibFromPath(const std::string& path, ITypeLib** out) noexcept {
    *out = nullptr;
    try {
        TypeLibOrigin origin;
        std::error_code ec;
        origin.path = std::filesystem::absolute(path, ec).lexically_normal().string();
        if (ec) return TYPE_E_CANTLOADLIBRARY;
        FileKind kind = KindOf(origin.path);
        if (kind == FileKind::Missing) {
            if (!SplitResourceNumber(origin.path, origin.resource)) return TYPE_E_CANTLOADLIBRARY;
            kind = KindOf(origin.path);
            if (kind != FileKind::Module) return TYPE_E_CANTLOADLIBRARY;
        }
        if (kind == FileKind::Other) return TYPE_E_CANTLOADLIBRARY;
        std::optional<std::vector<std::uint8_t>> bytes;
        if (kind == FileKind::Module) {
            origin.module = true;
            if (origin.resource == 0) origin.resource = 1;
            bytes = ModuleTypeLibResource(origin.path, origin.resource);
        } else {
            bytes = ReadFile(origin.path);
        }
        if (!bytes) return TYPE_E_CANTLOADLIBRARY;
        std::optional<typelib::Library> lib = typelib::Decode(*bytes);
        if (!lib) return TYPE_E_INVDATAREAD;
        return CreateTypeLibObject(std::move(*lib), std::move(origin), out);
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
    try {
        std::optional<std::string> path = qf::platform::utf8FromUtf16(szFile);
        if (!path) return TYPE_E_CANTLOADLIBRARY;
        qf::com_ptr<ITypeLib> lib;
        HRESULT hr = qf::platform::LoadTypeLibFromPath(*path, lib.put());
        if (FAILED(hr)) return hr;
        if (regkind == REGKIND_REGISTER) {
            std::optional<std::u16string> full = qf::platform::utf16FromUtf8(
                std::filesystem::absolute(*path).lexically_normal().string());
            if (!full) return TYPE_E_CANTLOADLIBRARY;
            hr = RegisterTypeLib(lib.get(), full->c_str(), nullptr);
            if (FAILED(hr)) return hr;
        }
        *pptlib = lib.detach();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

extern "C" HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib) {
    return LoadTypeLibEx(szFile, REGKIND_NONE, pptlib);
}
