// Unregistering QUILLFORMLib, the same on both systems: the library's system
// is the module's own pointer size.
#include "component/type_library.h"
#include "component/type_library_registration.h"
#include "quillform/holders.h"
#include "quillform/oleauto.h"

namespace qf {

// Unregistering a library that is not registered leaves nothing to do.
HRESULT unregisterTypeLibrary() {
    constexpr SYSKIND ownSystem = sizeof(void*) == 4 ? SYS_WIN32 : SYS_WIN64;
    unique_bstr registered;
    HRESULT hr = QueryPathOfRegTypeLib(LIBID_QUILLFORMLib, typeLibMajor, typeLibMinor,
                                       typeLibLocale, registered.put());
    if (hr == TYPE_E_LIBNOTREGISTERED) return S_OK;
    if (FAILED(hr)) return hr;
    return UnRegisterTypeLib(LIBID_QUILLFORMLib, typeLibMajor, typeLibMinor, typeLibLocale,
                             ownSystem);
}

}  // namespace qf
