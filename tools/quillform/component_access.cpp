#include "component_access.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <system_error>

#include "failures.h"
#include "quillform/objbase.h"

namespace qf::cli {

namespace {

// The COM runtime, entered once for the program's life.
void enterRuntime() {
    static const HRESULT entered = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    throwIfFailed(entered);
}

std::filesystem::path executableDirectory() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path(".") : self.parent_path();
}

[[noreturn]] void moduleMissing(const std::string& why) {
    ErrorReport r = reportOf(CO_E_DLLNOTFOUND, nullptr);
    r.description = why;
    r.hint =
        "install Quillform.so in ../lib/quillform/ beside the program, or register it with "
        "quillform-regsvr";
    throw instrument_failure(r);
}

// The module found next to this program, loaded once and kept for the
// program's life: objects made from it must never outlive its code.
LPFNGETCLASSOBJECT moduleClassObjectEntry() {
    static LPFNGETCLASSOBJECT entry = [] {
        const std::filesystem::path here = executableDirectory();
        const std::array<std::filesystem::path, 2> candidates = {
            here / QF_MODULE_DIR_INSTALLED / "Quillform.so",
            here / QF_MODULE_DIR_BUILD / "Quillform.so"};
        std::string tried;
        for (const auto& path : candidates) {
            const std::string file = path.lexically_normal().string();
            if (void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
                if (void* symbol = dlsym(module, "DllGetClassObject"))
                    return reinterpret_cast<LPFNGETCLASSOBJECT>(symbol);
                moduleMissing(file + " has no DllGetClassObject");
            }
            tried += (tried.empty() ? "" : ", ") + file;
        }
        moduleMissing("the component is not registered and no module was found (tried " + tried +
                      ")");
    }();
    return entry;
}

com_ptr<FormattedIO> createFromModule() {
    com_ptr<IClassFactory> factory;
    checked([&] {
        return moduleClassObjectEntry()(CLSID_FmtdIOCls, IID_IClassFactory, factory.put_void());
    });
    com_ptr<FormattedIO> io;
    checked([&] { return factory->CreateInstance(nullptr, IID_FormattedIO, io.put_void()); });
    return io;
}

}  // namespace

com_ptr<FormattedIO> createFormattedIO() {
    enterRuntime();
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(progId, &clsid))) return createFromModule();
    // Registered: a registration that no longer works is reported, not
    // passed over, so that the user learns of it.
    com_ptr<FormattedIO> io;
    const HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_FormattedIO, io.put_void());
    if (FAILED(hr)) {
        ErrorReport r = reportOf(hr, nullptr);
        r.description = "the component registered as Instr.Quillform cannot be created";
        throw instrument_failure(r);
    }
    return io;
}

}  // namespace qf::cli
