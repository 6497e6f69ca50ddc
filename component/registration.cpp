// DllRegisterServer and DllUnregisterServer: the module's registration script
// (resources/quillform.rgs, resource REGISTRY 101 of resources/quillform.rc),
// run by the platform's server registration with the module's own path, and
// the module's type library QUILLFORMLib (its TYPELIB resource 1).
#include <new>

#include "component/export.h"
#include "component/type_library_registration.h"
#include "quillform/comdef.h"
#include "quillform/server_registration.h"

namespace qf {
namespace {

constexpr UINT registrationScript = 101;

// The type library's part as an HRESULT whatever happens inside: an error
// raised while the module's path is converted, or memory running out, is the
// part's failure and never leaves the entry point.
template <class Part>
HRESULT typeLibraryPart(Part part) noexcept {
    try {
        return part();
    } catch (const _com_error& e) {
        return e.Error();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HMODULE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&thisModule), &module);
    return module;
}

}  // namespace
}  // namespace qf

// A type library that cannot be registered takes the class keys back out
// with it, so that a failed registration leaves nothing half-registered.
QF_EXPORT_API DllRegisterServer() {
    HRESULT hr =
        QfUpdateRegistryFromResource(qf::thisModule(), qf::registrationScript, TRUE, nullptr);
    if (FAILED(hr)) return hr;
    hr = qf::typeLibraryPart([] { return qf::registerTypeLibrary(qf::thisModule()); });
    if (FAILED(hr)) {
        qf::typeLibraryPart(qf::unregisterTypeLibrary);
        QfUpdateRegistryFromResource(qf::thisModule(), qf::registrationScript, FALSE, nullptr);
    }
    return hr;
}

QF_EXPORT_API DllUnregisterServer() {
    HRESULT hr =
        QfUpdateRegistryFromResource(qf::thisModule(), qf::registrationScript, FALSE, nullptr);
    if (FAILED(hr)) return hr;
    return qf::typeLibraryPart(qf::unregisterTypeLibrary);
}
