// The component tests load the DLL beside the program by name, as COM would.
#include "tests/support/com_client.h"
#include "tests/support/loaded_module.h"

namespace qf::test {

namespace {

void* Component() {
    static void* module = [] {
        std::string error;
        return OpenModule("Quillform.dll", error);
    }();
    return module;
}

HRESULT STDAPICALLTYPE Missing(REFCLSID, REFIID, void** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT STDAPICALLTYPE NotUnloadable() {
    return E_NOTIMPL;
}

}  // namespace

GetClassObjectFn ComponentGetClassObject() {
    void* entry = ModuleSymbol(Component(), "DllGetClassObject");
    return entry ? reinterpret_cast<GetClassObjectFn>(entry) : &Missing;
}

CanUnloadNowFn ComponentCanUnloadNow() {
    void* entry = ModuleSymbol(Component(), "DllCanUnloadNow");
    return entry ? reinterpret_cast<CanUnloadNowFn>(entry) : &NotUnloadable;
}

std::string ComponentFile() {
    void* entry = ModuleSymbol(Component(), "DllGetClassObject");
    return entry ? ModuleFileOf(entry) : "";
}

}  // namespace qf::test
