// The "TYPELIB" resources of a module file. A module hands its resources to
// the loader when it is loaded: a module already in the process (the
// executable included) is read as it is; another is loaded for the look-up
// (its load-time code runs, as for any load) and let go once its bytes are
// copied.
#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "quillform/win32.h"
#include "typelib_loader.h"

namespace qf::platform {

namespace {

// The handle of a loaded module: its load address, as dladdr reports it for
// an address inside it (its dynamic section).
HMODULE HandleOf(void* loaded) {
    link_map* map = nullptr;
    if (dlinfo(loaded, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_ld) return nullptr;
    Dl_info info{};
    if (!dladdr(map->l_ld, &info)) return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

struct Search {
    const std::string* path;
    HMODULE found = nullptr;
};

// The handle of a module already in the process whose file is path.
HMODULE LoadedModule(const std::string& path) {
    Search search{&path};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            std::string file =
                info->dlpi_name && *info->dlpi_name ? info->dlpi_name : "/proc/self/exe";
            std::error_code ec;
            if (!std::filesystem::equivalent(file, *s->path, ec) || ec) return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type != PT_LOAD) continue;
                Dl_info where{};
                const auto address =
                    reinterpret_cast<void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                if (dladdr(address, &where)) s->found = static_cast<HMODULE>(where.dli_fbase);
                break;
            }
            return s->found ? 1 : 0;
        },
        &search);
    return search.found;
}

std::optional<std::vector<std::uint8_t>> Resource(HMODULE module, unsigned number) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(number), u"TYPELIB");
    HGLOBAL data = found ? LoadResource(module, found) : nullptr;
    const auto* begin = static_cast<const std::uint8_t*>(data ? LockResource(data) : nullptr);
    if (!begin) return std::nullopt;
    return std::vector<std::uint8_t>(begin, begin + SizeofResource(module, found));
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ModuleTypeLibResource(const std::string& module_path,
                                                               unsigned number) {
    if (number == 0 || number > 0xFFFF) return std::nullopt;
    if (HMODULE module = LoadedModule(module_path)) return Resource(module, number);
    std::unique_ptr<void, int (*)(void*)> loaded(dlopen(module_path.c_str(), RTLD_NOW | RTLD_LOCAL),
                                                 dlclose);
    HMODULE module = loaded ? HandleOf(loaded.get()) : nullptr;
    if (!module) return std::nullopt;
    return Resource(module, number);
}

}  // namespace qf::platform
