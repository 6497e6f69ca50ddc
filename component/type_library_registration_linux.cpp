#include "component/type_library_registration.h"
#include "errors/module_settings.h"
#include "errors/text_conversions.h"
#include "quillform/holders.h"
#include "quillform/oleauto.h"

namespace qf {

// The library from the module's own resource, registered with the module's
// full path and, as the help directory, the module's directory.
HRESULT registerTypeLibrary(HMODULE module) {
    const std::string path = moduleFileName(module);
    unique_bstr wide = toWide(path.c_str());
    unique_bstr directory = toWide(path.substr(0, path.find_last_of('/')).c_str());
    if (path.empty() || !wide || !directory) return E_OUTOFMEMORY;
    com_ptr<ITypeLib> library;
    HRESULT hr = LoadTypeLib(wide.get(), library.put());
    if (FAILED(hr)) return hr;
    return RegisterTypeLib(library.get(), wide.get(), directory.get());
}

}  // namespace qf
