// Creates the formatted I/O object the way COM clients do: the CLSID from the
// ProgID "Instr.Quillform", then CoCreateInstance, with no path to the module
// in this program. Prints one line per step; exit status 0 when all succeed.
#include <cstdio>

#include "quillform/quillform.h"

namespace {

bool step(const char* what, HRESULT hr) {
    std::printf("%-40s 0x%08X\n", what, static_cast<unsigned>(hr));
    return SUCCEEDED(hr);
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
            step("  is true on a new object", bigEndian ? S_OK : E_FAIL))
            status = 0;
    }
    CoUninitialize();
    return status;
}
