#include "component/type_library.h"

#include "component/critical_section.h"
#include "quillform/formattedio.h"
#include "quillform/holders.h"

namespace qf {

namespace {

struct ClassTypeInfo {
    CriticalSection lock;
    com_ptr<ITypeInfo> info;
};

ClassTypeInfo& Shared() {
    static ClassTypeInfo shared;
    return shared;
}

}  // namespace

HRESULT loadClassTypeInfo(ITypeInfo** info) noexcept {
    *info = nullptr;
    ClassTypeInfo& shared = Shared();
    CriticalSectionLock held(shared.lock);
    if (!shared.info) {
        com_ptr<ITypeLib> library;
        HRESULT hr =
            LoadRegTypeLib(LIBID_QUILLFORMLib, typeLibMajor, typeLibMinor, 0, library.put());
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
