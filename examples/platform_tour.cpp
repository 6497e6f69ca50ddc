// A client's first steps on the automation platform: a BSTR, a SAFEARRAY of
// bytes as every transfer to an instrument carries it, and a rich error
// object handed through the calling thread's error slot.
#include <cstdio>
#include <cstring>
#include <string>

#include "quillform/holders.h"
#include "quillform/oleauto.h"

namespace {

std::string narrow(BSTR s) {
    std::string out;
    for (UINT i = 0; i < SysStringLen(s); ++i) {
        if (s[i] == 0)
            out += "\\0";
        else
            out += s[i] < 0x80 ? static_cast<char>(s[i]) : '?';
    }
    return out;
}

int fail(const char* what, HRESULT hr) {
    std::printf("%s failed: 0x%08X\n", what, static_cast<unsigned>(hr));
    return 1;
}

}  // namespace

int main() {
    // A BSTR: counted text, which may hold NUL characters.
    qf::unique_bstr command(SysAllocStringLen(u"*IDN?\0tail", 10));
    std::printf("BSTR \"%s\": %u characters, %u bytes\n", narrow(command.get()).c_str(),
                SysStringLen(command.get()), SysStringByteLen(command.get()));

    // A message as a transfer carries it: one-dimensional VT_UI1, lower bound 0.
    const char message[] = "*IDN?\n";
    const ULONG count = sizeof message - 1;
    SAFEARRAYBOUND bound = {count, 0};
    qf::unique_safearray bytes(SafeArrayCreate(VT_UI1, 1, &bound));
    if (!bytes) return fail("SafeArrayCreate", E_OUTOFMEMORY);
    void* data = nullptr;
    if (HRESULT hr = SafeArrayAccessData(bytes.get(), &data); FAILED(hr))
        return fail("SafeArrayAccessData", hr);
    std::memcpy(data, message, count);
    SafeArrayUnaccessData(bytes.get());
    LONG lb = 0, ub = 0;
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetLBound(bytes.get(), 1, &lb);
    SafeArrayGetUBound(bytes.get(), 1, &ub);
    SafeArrayGetVartype(bytes.get(), &vt);
    std::printf("SAFEARRAY of vt %u, bounds %d..%d, features 0x%04X:", vt, lb, ub,
                bytes.get()->fFeatures);
    for (LONG i = lb; i <= ub; ++i) {
        BYTE b = 0;
        SafeArrayGetElement(bytes.get(), &i, &b);
        std::printf(" %02X", b);
    }
    std::printf("\n");

    // Its copy is independent of it.
    qf::unique_safearray copy;
    if (HRESULT hr = SafeArrayCopy(bytes.get(), copy.put()); FAILED(hr))
        return fail("SafeArrayCopy", hr);
    LONG first = 0;
    BYTE changed = '#';
    SafeArrayPutElement(bytes.get(), &first, &changed);
    BYTE kept = 0;
    SafeArrayGetElement(copy.get(), &first, &kept);
    std::printf("after changing the original, the copy still starts with '%c'\n", kept);

    // A rich error object, as a failing member leaves it for its caller.
    qf::com_ptr<ICreateErrorInfo> create;
    if (HRESULT hr = CreateErrorInfo(create.put()); FAILED(hr)) return fail("CreateErrorInfo", hr);
    create->SetDescription(const_cast<LPOLESTR>(
        u"No valid COM I/O resource available, set the IO property to a valid COM I/O resource."));
    create->SetSource(const_cast<LPOLESTR>(u"Quillform"));
    create->SetHelpFile(const_cast<LPOLESTR>(u"instrcom.chm"));
    create->SetHelpContext(1030);
    qf::com_ptr<IErrorInfo> info;
    if (HRESULT hr = create.query(IID_IErrorInfo, info); FAILED(hr))
        return fail("QueryInterface(IErrorInfo)", hr);
    SetErrorInfo(0, info.get());
    info.reset();
    create.reset();
    std::printf("error object set for this thread\n");

    qf::com_ptr<IErrorInfo> got;
    HRESULT hr = GetErrorInfo(0, got.put());
    if (hr != S_OK) return fail("GetErrorInfo", hr);
    qf::unique_bstr description, source, helpFile;
    DWORD context = 0;
    got->GetDescription(description.put());
    got->GetSource(source.put());
    got->GetHelpFile(helpFile.put());
    got->GetHelpContext(&context);
    std::printf("read back: \"%s\" (source %s, help %s #%u)\n", narrow(description.get()).c_str(),
                narrow(source.get()).c_str(), narrow(helpFile.get()).c_str(), context);
    qf::com_ptr<IErrorInfo> again;
    hr = GetErrorInfo(0, again.put());
    std::printf("the slot is now empty: GetErrorInfo returns %s\n",
                hr == S_FALSE ? "S_FALSE" : "something else");
    return hr == S_FALSE ? 0 : 1;
}
