// Creating objects of registered classes: CoGetClassObject, CoCreateInstance
// and CoFreeUnusedLibraries. Only in-process servers exist here: a class is
// its HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 module.
#include <string>

#include "apartment.h"
#include "classes_root.h"
#include "quillform/holders.h"
#include "quillform/objbase.h"
#include "quillform/win32.h"
#include "server_modules.h"

namespace {

// The registry holds UTF-16; the loader takes UTF-8 file names.
std::string utf8(const std::u16string& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                            size, nullptr, nullptr);
    return bytes;
}

// The InprocServer32 module of a class that may be created in this context.
HRESULT serverPath(REFCLSID rclsid, DWORD dwClsContext, std::string& path) {
    if (!qf::platform::apartmentEntered()) return CO_E_NOTINITIALIZED;
    if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    const auto server =
        qf::platform::classesRootDefault(qf::platform::classKeyPath(rclsid, u"InprocServer32"));
    if (!server) return REGDB_E_CLASSNOTREG;
    path = utf8(*server);
    return S_OK;
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    std::string path;
    if (const HRESULT hr = serverPath(rclsid, dwClsContext, path); FAILED(hr)) return hr;
    return qf::platform::serverClassObject(path, rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    std::string path;
    if (const HRESULT hr = serverPath(rclsid, dwClsContext, path); FAILED(hr)) return hr;
    return qf::platform::serverCreateInstance(path, rclsid, pUnkOuter, riid, ppv);
}

void CoFreeUnusedLibraries() {
    qf::platform::freeUnusedServers();
}
