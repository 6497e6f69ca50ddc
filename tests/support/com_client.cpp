#include "tests/support/com_client.h"

#include "tests/support/ole_text.h"
#include "tests/support/scripted_resource.h"

namespace qf::test {

com_ptr<FormattedIO> CreateFormattedIO() {
    com_ptr<IClassFactory> factory;
    com_ptr<FormattedIO> object;
    if (FAILED(ComponentGetClassObject()(CLSID_FmtdIOCls, IID_IClassFactory, factory.put_void())))
        return object;
    factory->CreateInstance(nullptr, IID_FormattedIO, object.put_void());
    return object;
}

unique_bstr Bstr(const std::string& text) {
    std::u16string wide;
    for (unsigned char c : text) wide.push_back(c);
    return unique_bstr(SysAllocStringLen(Ole(wide.data()), static_cast<UINT>(wide.size())));
}

std::string Narrow(BSTR s) {
    std::string out;
    for (UINT i = 0, n = SysStringLen(s); i < n; ++i)
        out.push_back(s[i] < 0x100 ? static_cast<char>(s[i]) : '?');
    return out;
}

ThreadError TakeThreadError() {
    ThreadError e;
    com_ptr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return e;
    e.present = true;
    unique_bstr text;
    if (SUCCEEDED(info->GetDescription(text.put()))) e.description = Narrow(text.get());
    if (SUCCEEDED(info->GetSource(text.put()))) e.source = Narrow(text.get());
    if (SUCCEEDED(info->GetHelpFile(text.put()))) e.helpFile = Narrow(text.get());
    info->GetHelpContext(&e.helpContext);
    info->GetGUID(&e.iid);
    return e;
}

void SetMarkerError() {
    ScriptedError scripted;
    scripted.description = u"marker left by the test";
    SetThreadError(scripted);
}

}  // namespace qf::test
