#include "server_modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <list>
#include <memory>
#include <mutex>

#include "quillform/holders.h"

namespace qf::platform {
namespace {

struct ServerModule {
    std::string path;  // as loaded: the real path when the name had a directory
    void* handle = nullptr;
    LPFNGETCLASSOBJECT getClassObject = nullptr;
    LPFNCANUNLOADNOW canUnloadNow = nullptr;  // may be absent: then never unloaded
    // Objects being created through the module's class object right now. A
    // class object's references do not keep its module, so without this
    // CoFreeUnusedLibraries on another thread could unload the module under
    // a CreateInstance call.
    int creating = 0;
};

// Recursive: a module's DllGetClassObject may itself create objects of other
// classes, and a module that is in use must not be unloaded meanwhile.
std::recursive_mutex gLock;
std::list<ServerModule> gModules;  // a list: a module being created from is held by address

// The name the module is loaded and cached under. Names with a directory are
// resolved (links and "..") so that two spellings load one module; a bare
// name is left to the loader's search.
HRESULT loadName(const std::string& path, std::string& name) {
    if (path.empty()) return CO_E_DLLNOTFOUND;
    if (path.find('/') == std::string::npos) {
        name = path;
        return S_OK;
    }
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    if (!real) return errno == ENOENT || errno == ENOTDIR ? CO_E_DLLNOTFOUND : E_ACCESSDENIED;
    name = real.get();
    return access(name.c_str(), R_OK) == 0 ? S_OK : E_ACCESSDENIED;
}

template <typename Function>
Function entryPoint(void* handle, const char* name) {
    return reinterpret_cast<Function>(dlsym(handle, name));
}

HRESULT load(const std::string& name, ServerModule*& found) {
    for (ServerModule& m : gModules)
        if (m.path == name) {
            found = &m;
            return S_OK;
        }
    ServerModule m;
    m.path = name;
    m.handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m.handle)
        // A bare name the loader's search did not find is a missing module.
        return name.find('/') == std::string::npos ? CO_E_DLLNOTFOUND : CO_E_ERRORINDLL;
    m.getClassObject = entryPoint<LPFNGETCLASSOBJECT>(m.handle, "DllGetClassObject");
    m.canUnloadNow = entryPoint<LPFNCANUNLOADNOW>(m.handle, "DllCanUnloadNow");
    if (!m.getClassObject) {
        dlclose(m.handle);
        return CO_E_ERRORINDLL;
    }
    gModules.push_back(std::move(m));
    found = &gModules.back();
    return S_OK;
}

}  // namespace

HRESULT serverClassObject(const std::string& path, REFCLSID clsid, REFIID iid, void** object) {
    std::string name;
    if (const HRESULT hr = loadName(path, name); FAILED(hr)) return hr;
    const std::lock_guard hold(gLock);
    ServerModule* module = nullptr;
    if (const HRESULT hr = load(name, module); FAILED(hr)) return hr;
    return module->getClassObject(clsid, iid, object);
}

HRESULT serverCreateInstance(const std::string& path, REFCLSID clsid, IUnknown* outer, REFIID iid,
                             void** object) {
    std::string name;
    if (const HRESULT hr = loadName(path, name); FAILED(hr)) return hr;
    ServerModule* module = nullptr;
    com_ptr<IClassFactory> factory;
    {
        const std::lock_guard hold(gLock);
        if (const HRESULT hr = load(name, module); FAILED(hr)) return hr;
        if (const HRESULT hr = module->getClassObject(clsid, IID_IClassFactory, factory.put_void());
            FAILED(hr))
            return hr;
        ++module->creating;
    }
    const HRESULT hr = factory->CreateInstance(outer, iid, object);
    const std::lock_guard hold(gLock);
    factory.reset();
    --module->creating;
    return hr;
}

void freeUnusedServers() {
    const std::lock_guard hold(gLock);
    std::erase_if(gModules, [](const ServerModule& m) {
        if (m.creating || !m.canUnloadNow || m.canUnloadNow() != S_OK) return false;
        dlclose(m.handle);
        return true;
    });
}

}  // namespace qf::platform
