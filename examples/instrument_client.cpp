// The main job: a client creates the formatted I/O object by its ProgID, as
// COM clients do, attaches an instrument of its own, sends a query, prints the
// response, sends a number, a list and a binary block and reads each back from
// the echo, and shows the error object of a failure.
//
// Usage: instrument_client
// The class must be registered: the build's run-example target first
// registers the built module into a registry file of the build tree
// (QUILLFORM_REGISTRY), so that running it never touches your own registry.
#include <cstdio>
#include <initializer_list>
#include <string>

#include "quillform/quillform.h"

namespace {

// An in-process instrument: it answers *IDN? and echoes every other message.
// MessageResourceBase answers the operations the component never calls and
// counts references.
class EchoInstrument final : public qf::MessageResourceBase {
  public:
    HRESULT STDMETHODCALLTYPE get_LastStatus(LONG* status) override {
        *status = lastStatus;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_SendEndEnabled(VARIANT_BOOL* value) override {
        *value = sendEnd;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_SendEndEnabled(VARIANT_BOOL value) override {
        sendEnd = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Read(LONG count, SAFEARRAY** buffer) override {
        const std::string chunk = Take(count);
        SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(chunk.size()));
        if (!bytes) return E_OUTOFMEMORY;
        void* data = nullptr;
        SafeArrayAccessData(bytes, &data);
        chunk.copy(static_cast<char*>(data), chunk.size());
        SafeArrayUnaccessData(bytes);
        *buffer = bytes;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReadAsString(LONG count, BSTR* buffer) override {
        const std::string chunk = Take(count);
        std::u16string wide(chunk.begin(), chunk.end());
        *buffer = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(SAFEARRAY** buffer, LONG count, LONG* written) override {
        void* data = nullptr;
        SafeArrayAccessData(*buffer, &data);
        message.append(static_cast<const char*>(data), static_cast<std::size_t>(count));
        SafeArrayUnaccessData(*buffer);
        *written = count;
        if (sendEnd) {  // the message is complete
            response = message == "*IDN?\n" ? "Quillform,Example Instrument,0,1.0\n" : message;
            message.clear();
        }
        return S_OK;
    }

  private:
    std::string Take(LONG count) {
        std::string chunk = response.substr(0, static_cast<std::size_t>(count));
        response.erase(0, chunk.size());
        lastStatus = response.empty() ? QF_STATUS_END : QF_STATUS_MAX_COUNT_READ;
        return chunk;
    }

    VARIANT_BOOL sendEnd = VARIANT_TRUE;
    LONG lastStatus = QF_STATUS_END;
    std::string message, response;
};

std::string Narrow(BSTR s) {
    std::string out;
    for (UINT i = 0, n = SysStringLen(s); i < n; ++i)
        out.push_back(s[i] < 0x80 ? static_cast<char>(s[i]) : '?');
    return out;
}

// The names of the HRESULTs this program can meet, for printing.
struct HresultName {
    HRESULT hr;
    const char* name;
};
constexpr HresultName kHresultNames[] = {
    {S_OK, "S_OK"},
    {S_FALSE, "S_FALSE"},
    {E_FAIL, "E_FAIL"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_POINTER, "E_POINTER"},
    {E_UNEXPECTED, "E_UNEXPECTED"},
    {E_NOTIMPL, "E_NOTIMPL"},
    {_HRESULT_TYPEDEF_(0x80040041), "the component's parse failure"},
};

// "0x80004005 (E_FAIL)".
std::string HresultText(HRESULT hr) {
    char text[64];
    const char* name = "no name in this program's table";
    for (const HresultName& n : kHresultNames)
        if (n.hr == hr) name = n.name;
    std::snprintf(text, sizeof text, "0x%08X (%s)", static_cast<unsigned>(hr), name);
    return text;
}

std::string Printable(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// Sends text as one message and reads the response; `kind` says what the
// instrument makes of it ("answer" or "echo").
bool Query(FormattedIO* io, const char* text, const char* kind) {
    qf::unique_bstr query(
        SysAllocString(std::u16string(text, text + std::char_traits<char>::length(text)).c_str()));
    qf::unique_bstr response;
    if (FAILED(io->WriteString(query.get(), VARIANT_TRUE)) ||
        FAILED(io->ReadString(response.put())))
        return false;
    const std::string call = "WriteString \"" + std::string(text) + "\", ReadString";
    std::printf("%-42s -> %s \"%s\"\n", call.c_str(), kind,
                Printable(Narrow(response.get())).c_str());
    return true;
}

// A one-dimensional array of doubles with lower bound 0.
qf::unique_variant Doubles(std::initializer_list<double> values) {
    qf::unique_variant v;
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(values.size()));
    double* data = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    for (double x : values) *data++ = x;
    SafeArrayUnaccessData(array);
    v.vt = VT_ARRAY | VT_R8;
    v.parray = array;
    return v;
}

void PrintDoubles(const char* calls, const VARIANT& v) {
    std::printf("%-42s -> echo ", calls);
    double* data = nullptr;
    LONG upper = -1;
    SafeArrayGetUBound(v.parray, 1, &upper);
    SafeArrayAccessData(v.parray, reinterpret_cast<void**>(&data));
    for (LONG i = 0; i <= upper; ++i) std::printf("%s%.15g", i ? ", " : "[", data[i]);
    SafeArrayUnaccessData(v.parray);
    std::printf("]\n");
}

// The instrument echoes what it is sent, so every typed write can be read back.
bool RoundTrips(FormattedIO* io) {
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_R8;
    number.dblVal = 299792458.0;
    qf::unique_variant back;
    if (FAILED(io->WriteNumber(number, NumberType_R8, VARIANT_TRUE)) ||
        FAILED(io->ReadNumber(NumberType_R8, VARIANT_TRUE, back.get())))
        return false;
    std::printf("%-42s -> echo %.15g\n", "WriteNumber 299792458, ReadNumber", back.dblVal);

    qf::unique_variant list = Doubles({1.5, -2.25, 1e-7, 6.02214076e23});
    qf::unique_bstr comma(SysAllocString(u","));
    qf::unique_variant listBack;
    if (FAILED(io->WriteList(list.get(), NumberType_R8, comma.get(), VARIANT_TRUE)) ||
        FAILED(io->ReadList(NumberType_R8, nullptr, listBack.get())))
        return false;
    PrintDoubles("WriteList of 4 doubles, ReadList", listBack);

    qf::unique_variant block = Doubles({0.5, 1024.0, -1.0 / 3.0});
    qf::unique_bstr command(SysAllocString(u"TRACE:DATA"));
    qf::unique_variant blockBack;
    if (FAILED(io->WriteIEEEBlock(command.get(), block, VARIANT_TRUE)) ||
        FAILED(io->ReadIEEEBlock(NumberType_R8, VARIANT_TRUE, VARIANT_TRUE, blockBack.get())))
        return false;
    PrintDoubles("WriteIEEEBlock of 3 doubles, ReadIEEEBlock", blockBack);
    return true;
}

void ShowError(FormattedIO* io, HRESULT hr) {
    std::printf("\nA deliberate failure: FlushWrite(END) with nothing pending returned %s.\n",
                HresultText(hr).c_str());
    qf::com_ptr<ISupportErrorInfo> support;
    if (io->QueryInterface(IID_ISupportErrorInfo, support.put_void()) != S_OK ||
        support->InterfaceSupportsErrorInfo(IID_FormattedIO) != S_OK)
        return;
    qf::com_ptr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK) return;
    qf::unique_bstr description, source, helpFile;
    DWORD helpContext = 0;
    GUID iid{};
    info->GetDescription(description.put());
    info->GetSource(source.put());
    info->GetHelpFile(helpFile.put());
    info->GetHelpContext(&helpContext);
    info->GetGUID(&iid);
    std::printf("Its error object:\n");
    std::printf("  description:  %s\n", Narrow(description.get()).c_str());
    std::printf("  source:       %s\n", Narrow(source.get()).c_str());
    std::printf("  help file:    %s\n", Narrow(helpFile.get()).c_str());
    std::printf("  help context: %u (the topic of the help file that explains it)\n",
                static_cast<unsigned>(helpContext));
    std::printf("  interface:    {%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}%s\n", iid.Data1,
                iid.Data2, iid.Data3, iid.Data4[0], iid.Data4[1], iid.Data4[2], iid.Data4[3],
                iid.Data4[4], iid.Data4[5], iid.Data4[6], iid.Data4[7],
                IsEqualIID(iid, IID_FormattedIO) ? " (FormattedIO)" : "");
}

}  // namespace

int main() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    int status = 1;
    qf::com_ptr<EchoInstrument> instrument =
        qf::com_ptr<EchoInstrument>::attach(new EchoInstrument);
    {
        CLSID clsid{};
        qf::com_ptr<FormattedIO> io;
        HRESULT hr = CLSIDFromProgID(u"Instr.Quillform", &clsid);
        if (SUCCEEDED(hr))
            hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_FormattedIO,
                                  io.put_void());
        if (FAILED(hr))
            std::fprintf(stderr, "cannot create Instr.Quillform: %s (is it registered?)\n",
                         HresultText(hr).c_str());
        else if (SUCCEEDED(io->putref_IO(instrument.get()))) {
            std::printf("Quillform created by its ProgID Instr.Quillform\n");
            std::printf("The instrument answers *IDN? and echoes every other message.\n\n");
            if (Query(io.get(), "*IDN?", "answer") && Query(io.get(), "MEAS:VOLT?", "echo") &&
                RoundTrips(io.get())) {
                ShowError(io.get(), io->FlushWrite(VARIANT_TRUE));
                status = 0;
            }
            io->putref_IO(nullptr);
        }
        if (status != 0) std::fprintf(stderr, "the component refused the request\n");
    }
    instrument.reset();
    // No object is left, so this unloads the module.
    CoFreeUnusedLibraries();
    CoUninitialize();
    return status;
}
