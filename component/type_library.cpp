#include "component/type_library.h"

#include <new>

#include "component/critical_section.h"
#include "errors/module_path.h"
#include "errors/module_settings.h"
#include "quillform/formattedio.h"
#include "quillform/holders.h"

namespace qf {

namespace {

struct ClassTypeInfo {
    CriticalSection lock;
    com_ptr<ITypeInfo> info;
};

ClassTypeInfo& sharedTypeInfo() {
    static ClassTypeInfo shared;
    return shared;
}

// QUILLFORMLib as registered, or else from the module's own resource, so
// that a client that loaded the module without registering it still gets
// the class information. A failure of both is the registered load's.
HRESULT loadQuillformLib(com_ptr<ITypeLib>& library) {
    HRESULT hr = LoadRegTypeLib(LIBID_QUILLFORMLib, typeLibMajor, typeLibMinor, typeLibLocale,
                                library.put());
    if (SUCCEEDED(hr)) return hr;
    HRESULT pathHr = S_OK;
    std::basic_string<OLECHAR> path;
    try {
        path = modulePath(moduleInstance(), pathHr);
    } catch (const std::bad_alloc&) {
        return hr;
    }
    if (path.empty() || FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.put()))) return hr;
    return S_OK;
}

}  // namespace

HRESULT loadClassTypeInfo(ITypeInfo** info) noexcept {
    *info = nullptr;
    ClassTypeInfo& shared = sharedTypeInfo();
    CriticalSectionLock held(shared.lock);
    if (!shared.info) {
        com_ptr<ITypeLib> library;
        HRESULT hr = loadQuillformLib(library);
        if (FAILED(hr)) return hr;
        if (!library) return E_UNEXPECTED;
        hr = library->GetTypeInfoOfGuid(CLSID_FmtdIOCls, shared.info.put());
        if (FAILED(hr)) {
            shared.info.reset();
            return hr;
        }
    }
    *info = com_ptr<ITypeInfo>(shared.info).detach();
    return *info ? S_OK : E_UNEXPECTED;
}

}  // namespace qf
