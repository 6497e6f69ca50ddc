// Modules: handles, names and file names of the executable and the shared
// objects loaded into the process, and full path names.
//
// A module's handle is its load address, the address of its ELF header (what
// dladdr reports as dli_fbase). Names are matched on the file name, without
// regard to case, and a name without an extension gets ".so" appended, as the
// platform appends ".dll"; a versioned library ("libx.so.0") also answers to
// its unversioned name ("libx.so", "libx"). Reference counts are not kept: there is no
// FreeLibrary, so every handle is one whose count is left unchanged.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "quillform/win32.h"

namespace {

struct LoadedModule {
    HMODULE handle = nullptr;
    std::string path;
};

std::string executablePath() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string currentDirectory() {
    std::string dir(256, '\0');
    while (!getcwd(dir.data(), dir.size())) {
        if (errno != ERANGE) return {};
        dir.resize(dir.size() * 2);
    }
    dir.resize(std::strlen(dir.c_str()));
    return dir;
}

// The absolute form of a path, with "." and ".." and repeated separators
// resolved by the text alone (links are not followed), as the platform does.
std::string fullPath(std::string_view name) {
    std::string joined;
    if (name.empty() || name[0] != '/') {
        joined = currentDirectory();
        if (joined.empty()) return {};
        joined += '/';
    }
    joined.append(name);

    std::string result;
    std::size_t i = 0;
    while (i < joined.size()) {
        while (i < joined.size() && joined[i] == '/') ++i;
        const std::size_t end = std::min(joined.find('/', i), joined.size());
        const std::string_view part(joined.data() + i, end - i);
        i = end;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            result.resize(result.rfind('/') == std::string::npos ? 0 : result.rfind('/'));
            continue;
        }
        result += '/';
        result.append(part);
    }
    if (result.empty() || joined.back() == '/') result += '/';
    return result;
}

std::uintptr_t loadAddress(const dl_phdr_info* info) {
    std::uintptr_t lowest = UINTPTR_MAX;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && ph.p_vaddr - ph.p_offset < lowest)
            lowest = ph.p_vaddr - ph.p_offset;
    }
    return lowest == UINTPTR_MAX ? 0 : info->dlpi_addr + lowest;
}

bool containsAddress(const dl_phdr_info* info, std::uintptr_t address) {
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        const std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (ph.p_type == PT_LOAD && address >= start && address - start < ph.p_memsz) return true;
    }
    return false;
}

// Calls match(module, info) for each loaded module, the executable first, until
// it returns true; returns whether one did and leaves that module in found.
template <typename Match>
bool findModule(LoadedModule& found, Match match) {
    struct Search {
        Match& match;
        LoadedModule& found;
        bool first = true;
        bool hit = false;
    } search{match, found};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            auto& s = *static_cast<Search*>(data);
            LoadedModule m;
            m.handle = reinterpret_cast<HMODULE>(loadAddress(info));
            // The executable comes first and has no name of its own.
            const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            if (s.first)
                m.path = executablePath();
            else
                m.path =
                    name.find('/') == std::string_view::npos ? std::string(name) : fullPath(name);
            s.first = false;
            if (!m.handle || !s.match(m, info)) return 0;
            s.found = std::move(m);
            s.hit = true;
            return 1;
        },
        &search);
    return search.hit;
}

bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string_view fileName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The name a module is looked for under: ".so" is added to a name without an
// extension; a trailing "." says the name has none.
std::string lookupName(std::string_view name) {
    std::string n(name);
    if (!n.empty() && n.back() == '.')
        n.pop_back();
    else if (fileName(n).find('.') == std::string_view::npos)
        n += ".so";
    return n;
}

// A shared library's file name without the version a versioned SONAME adds
// ("libx.so.0.1.0" is "libx.so"): the name clients know the library by.
std::string_view withoutSoVersion(std::string_view name) {
    const std::size_t so = name.rfind(".so.");
    if (so == std::string_view::npos) return name;
    const std::string_view version = name.substr(so + 4);
    const bool numeric =
        !version.empty() && version.find_first_not_of("0123456789.") == std::string_view::npos;
    return numeric ? name.substr(0, so + 3) : name;
}

bool findByName(LPCSTR lpModuleName, LoadedModule& found) {
    if (!lpModuleName)
        return findModule(found, [](const LoadedModule&, dl_phdr_info*) { return true; });
    const std::string wanted = lookupName(lpModuleName);
    const bool byPath = wanted.find('/') != std::string::npos;
    const std::string wantedPath = byPath ? fullPath(wanted) : std::string();
    return findModule(found, [&](const LoadedModule& m, dl_phdr_info*) {
        return byPath ? sameText(m.path, wantedPath)
                      : sameText(fileName(m.path), wanted) ||
                            sameText(withoutSoVersion(fileName(m.path)), wanted);
    });
}

bool findByHandle(HMODULE hModule, LoadedModule& found) {
    if (!hModule) return findByName(nullptr, found);
    return findModule(
        found, [hModule](const LoadedModule& m, dl_phdr_info*) { return m.handle == hModule; });
}

bool findByAddress(const void* address, LoadedModule& found) {
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    return findModule(
        found, [a](const LoadedModule&, dl_phdr_info* info) { return containsAddress(info, a); });
}

}  // namespace

HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
    LoadedModule m;
    if (!findByName(lpModuleName, m)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return m.handle;
}

BOOL GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule) {
    constexpr DWORD kKnown = GET_MODULE_HANDLE_EX_FLAG_PIN |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                             GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
    constexpr DWORD kExclusive =
        GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (phModule) *phModule = nullptr;
    if (!phModule || (dwFlags & ~kKnown) || (dwFlags & kExclusive) == kExclusive) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    LoadedModule m;
    const bool hit = (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)
                         ? findByAddress(lpModuleName, m)
                         : findByName(lpModuleName, m);
    if (!hit) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    *phModule = m.handle;
    return TRUE;
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    if (!lpFilename && nSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LoadedModule m;
    if (!findByHandle(hModule, m)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    // A path that does not fit is cut to nSize - 1 characters and terminated.
    if (m.path.size() >= nSize) {
        if (nSize) {
            std::memcpy(lpFilename, m.path.data(), nSize - 1);
            lpFilename[nSize - 1] = '\0';
        }
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::memcpy(lpFilename, m.path.c_str(), m.path.size() + 1);
    return static_cast<DWORD>(m.path.size());
}

DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart) {
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!*lpFileName) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    const std::string full = fullPath(lpFileName);
    if (full.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    // Too small a buffer: the size needed, terminating NUL included.
    if (!lpBuffer || full.size() >= nBufferLength) return static_cast<DWORD>(full.size() + 1);
    std::memcpy(lpBuffer, full.c_str(), full.size() + 1);
    if (lpFilePart) *lpFilePart = full.back() == '/' ? nullptr : lpBuffer + full.rfind('/') + 1;
    return static_cast<DWORD>(full.size());
}

BOOL DisableThreadLibraryCalls(HMODULE) {
    // No thread notifications are delivered to modules here.
    return TRUE;
}
