// Creates the formatted I/O object the way COM clients do: the CLSID from the
// ProgID "Instr.Quillform", then CoCreateInstance, with no path to the module
// in this program; walks the class's type information to FormattedIO and its
// members, as a binding generator would; and uses the object. Prints one line
// per step; exit status 0 when all succeed.
#include <cstdio>
#include <string>

#include "quillform/quillform.h"

namespace {

bool step(const char* what, HRESULT hr) {
    std::printf("%-40s 0x%08X\n", what, static_cast<unsigned>(hr));
    return SUCCEEDED(hr);
}

HRESULT check(bool ok) {
    return ok ? S_OK : E_FAIL;
}

std::string narrow(BSTR s) {
    std::string out;
    for (UINT i = 0; s && i < SysStringLen(s); ++i) out += static_cast<char>(s[i]);
    return out;
}

// The class's type information: a coclass whose default interface is
// FormattedIO, with its 19 members, the first being the IO property getter.
bool walkTypeInformation(FormattedIO* io) {
    qf::com_ptr<IProvideClassInfo2> provider;
    qf::com_ptr<ITypeInfo> coclass, iface;
    TYPEATTR* attr = nullptr;
    HREFTYPE ref = 0;
    if (!step("QueryInterface(IProvideClassInfo2)",
              io->QueryInterface(IID_IProvideClassInfo2, provider.put_void())) ||
        !step("GetClassInfo", provider->GetClassInfo(coclass.put())) ||
        !step("  GetTypeAttr", coclass->GetTypeAttr(&attr)))
        return false;
    const bool isClass =
        attr->typekind == TKIND_COCLASS && attr->guid == CLSID_FmtdIOCls && attr->cImplTypes == 1;
    coclass->ReleaseTypeAttr(attr);
    if (!step("  is the coclass FmtdIOCls", check(isClass)) ||
        !step("GetRefTypeOfImplType(0)", coclass->GetRefTypeOfImplType(0, &ref)) ||
        !step("GetRefTypeInfo", coclass->GetRefTypeInfo(ref, iface.put())) ||
        !step("  GetTypeAttr", iface->GetTypeAttr(&attr)))
        return false;
    const bool isFormattedIO = attr->guid == IID_FormattedIO && attr->cFuncs == 19;
    iface->ReleaseTypeAttr(attr);
    FUNCDESC* func = nullptr;
    if (!step("  is FormattedIO with 19 members", check(isFormattedIO)) ||
        !step("GetFuncDesc(0)", iface->GetFuncDesc(0, &func)))
        return false;
    const MEMBERID id = func->memid;
    const bool isGetter = func->invkind == INVOKE_PROPERTYGET;
    iface->ReleaseFuncDesc(func);
    qf::unique_bstr name;
    UINT count = 0;
    return step("  is a property getter", check(isGetter)) &&
           step("GetNames", iface->GetNames(id, name.put(), 1, &count)) &&
           step("  is named IO", check(count == 1 && narrow(name.get()) == "IO"));
}

}  // namespace

int main() {
#ifdef QUILLFORM_MODULE_FROM_PACKAGE
    std::printf("package module: %s\n", QUILLFORM_MODULE_FROM_PACKAGE);
#endif
    if (!step("CoInitializeEx", CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    int status = 1;
    {
        CLSID clsid{};
        qf::com_ptr<FormattedIO> io;
        VARIANT_BOOL bigEndian = VARIANT_FALSE;
        if (step("CLSIDFromProgID(\"Instr.Quillform\")",
                 CLSIDFromProgID(u"Instr.Quillform", &clsid)) &&
            step("  is CLSID_FmtdIOCls", clsid == CLSID_FmtdIOCls ? S_OK : E_FAIL) &&
            step("CoCreateInstance(FormattedIO)",
                 CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_FormattedIO,
                                  io.put_void())) &&
            step("get_BigEndian", io->get_BigEndian(&bigEndian)) &&
            step("  is true on a new object", check(bigEndian)) &&
            step("put_BigEndian(false)", io->put_BigEndian(VARIANT_FALSE)) &&
            step("get_BigEndian", io->get_BigEndian(&bigEndian)) &&
            step("  is false now", check(!bigEndian)) && walkTypeInformation(io.get()))
            status = 0;
    }
    CoUninitialize();
    return status;
}
