// The Windows DLL carries no TYPELIB resource yet (the library is not yet
// compiled for it), so registration writes the class keys only and leaves the
// library out, in both directions.
#include "component/type_library_registration.h"

namespace qf {

HRESULT registerTypeLibrary(HMODULE) {
    return S_OK;
}

HRESULT unregisterTypeLibrary() {
    return S_OK;
}

}  // namespace qf
