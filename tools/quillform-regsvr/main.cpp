// quillform-regsvr: loads an in-process server module and calls its
// DllRegisterServer (or, with -u, DllUnregisterServer), as the platform's
// server registration tool does, and reports the result.
//
//   quillform-regsvr [-u] [-s] [--machine] MODULE
//
// Exit status: 0 success; 1 the entry point failed; 2 a bad command line;
// 3 the module cannot be loaded or has no such entry point.
#include <dlfcn.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "hresult_text.h"
#include "quillform/holders.h"
#include "quillform/winreg.h"

namespace {

enum Exit { kSuccess = 0, kEntryPointFailed = 1, kBadCommandLine = 2, kCannotLoad = 3 };

struct Options {
    bool unregister = false;
    bool silent = false;
    bool machine = false;
    std::string module;
};

std::string narrow(BSTR text) {
    std::string out;
    for (UINT i = 0, n = SysStringLen(text); i < n; ++i)
        out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    return out;
}

// The description of the error object the entry point left, if any.
std::string errorDescription() {
    qf::com_ptr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK) return {};
    qf::unique_bstr description;
    info->GetDescription(description.put());
    return narrow(description.get());
}

std::string layerFile(HKEY layer) {
    char path[4096];
    const DWORD n = QfGetRegistryFileA(layer, path, sizeof path);
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string("(unknown)");
}

// Sends HKEY_CLASSES_ROOT to the machine's layer for this process.
LSTATUS chooseMachineLayer() {
    qf::unique_hkey machine;
    const LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Classes", 0, nullptr,
                                           REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, machine.put(),
                                           nullptr);
    return status == ERROR_SUCCESS ? RegOverridePredefKey(HKEY_CLASSES_ROOT, machine.get()) : status;
}

int run(const Options& options) {
    // A name without a '/' would be looked for on the library path, not here.
    const std::string path = options.module.find('/') == std::string::npos ? "./" + options.module
                                                                            : options.module;
    const char* entryName = options.unregister ? "DllUnregisterServer" : "DllRegisterServer";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "quillform-regsvr: cannot load %s: %s\n", options.module.c_str(), dlerror());
        return kCannotLoad;
    }
    const auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(module, entryName));
    if (!entry) {
        std::fprintf(stderr, "quillform-regsvr: %s has no entry point %s\n", options.module.c_str(), entryName);
        return kCannotLoad;
    }
    if (options.machine) {
        if (const LSTATUS status = chooseMachineLayer(); status != ERROR_SUCCESS) {
            std::fprintf(stderr, "quillform-regsvr: cannot open the machine's registry: %s\n",
                         regsvr::hresultText(HRESULT_FROM_WIN32(status)).c_str());
            return kEntryPointFailed;
        }
    }
    const std::string file = layerFile(options.machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER);
    const HRESULT hr = entry();
    if (FAILED(hr)) {
        std::fprintf(stderr, "quillform-regsvr: %s in %s failed: %s\n", entryName, options.module.c_str(),
                     regsvr::hresultText(hr).c_str());
        if (const std::string description = errorDescription(); !description.empty())
            std::fprintf(stderr, "  %s\n", description.c_str());
        std::fprintf(stderr, "  registry: %s\n", file.c_str());
        return kEntryPointFailed;
    }
    if (!options.silent)
        std::printf("%s in %s succeeded: %s\n  registry: %s\n", entryName, options.module.c_str(),
                    regsvr::hresultText(hr).c_str(), file.c_str());
    return kSuccess;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    CLI::App app{"Registers an in-process server module (or, with -u, unregisters it) by calling its "
                 "DllRegisterServer or DllUnregisterServer.\n"
                 "Example: quillform-regsvr lib/quillform/Quillform.so"};
    app.add_flag("-u,--unregister", options.unregister, "Unregister: call DllUnregisterServer");
    app.add_flag("-s,--silent", options.silent, "Print nothing on success (failures still go to standard error)");
    app.add_flag("--machine", options.machine,
                 "Write the machine's registry layer instead of the user's");
    app.add_option("MODULE", options.module, "The module (a .so file)")->required();
    app.footer("Exit status: 0 success, 1 the entry point failed, 2 a bad command line, "
               "3 the module cannot be loaded or lacks the entry point.\n"
               "The user's registry is $QUILLFORM_REGISTRY, else "
               "${XDG_CONFIG_HOME:-~/.config}/quillform/registry.reg;\n"
               "the machine's is $QUILLFORM_MACHINE_REGISTRY, else <prefix>/etc/quillform/registry.reg.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::printf("%s", app.help().c_str());
        return kSuccess;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "quillform-regsvr: %s\n  see quillform-regsvr --help\n", e.what());
        return kBadCommandLine;
    }
    return run(options);
}
