// The main job: a client creates the formatted I/O object by its ProgID, as
// COM clients do, opens a session on an instrument with QfOpenSession and
// attaches it, reads the instrument's identity, a measurement and a waveform
// as a definite-length binary block, draws the waveform in the terminal and
// as an SVG file, and shows the error object of one failure.
//
// Usage: instrument_client [--svg FILE] ADDRESS
// The class must be registered: the build's run-example target first
// registers the built module into a registry file of the build tree
// (QUILLFORM_REGISTRY), so that running it never touches your own registry,
// and then runs this program with_simulator against quillform-sim.
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "plot_svg.h"
#include "plot_terminal.h"
#include "quillform/quillform.h"
#include "quillform/sessions.h"

namespace {

constexpr int waveformPoints = 400;

std::string narrow(BSTR s) {
    std::string out;
    for (UINT i = 0, n = SysStringLen(s); i < n; ++i)
        out.push_back(s[i] < 0x80 ? static_cast<char>(s[i]) : '?');
    return out;
}

qf::unique_bstr wide(std::string_view text) {
    const std::u16string w(text.begin(), text.end());
    return qf::unique_bstr(SysAllocStringLen(w.data(), static_cast<UINT>(w.size())));
}

// A call that failed: what was called, its HRESULT and its error object.
struct Failure {
    std::string call;
    HRESULT hr;
    qf::com_ptr<IErrorInfo> info;
};

// Runs one call; throws Failure, with the error object the call left on the
// thread, if it fails. The thread's slot is emptied first, so that an older
// error object is never taken for this call's.
template <class Call>
void check(const std::string& what, Call&& call) {
    SetErrorInfo(0, nullptr);
    const HRESULT hr = call();
    if (SUCCEEDED(hr)) return;
    Failure failure{what, hr, {}};
    if (GetErrorInfo(0, failure.info.put()) != S_OK) failure.info.reset();
    throw failure;
}

// The names of the HRESULTs this program can meet, for printing.
struct HresultName {
    HRESULT hr;
    const char* name;
};
constexpr HresultName hresultNames[] = {
    {E_FAIL, "E_FAIL"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_UNEXPECTED, "E_UNEXPECTED"},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
    {CO_E_CLASSSTRING, "CO_E_CLASSSTRING"},
    {_HRESULT_TYPEDEF_(0x80040041), "the component's parse failure"},
    {QF_E_SESSION_TIMEOUT, "QF_E_SESSION_TIMEOUT"},
    {QF_E_SESSION_NOT_FOUND, "QF_E_SESSION_NOT_FOUND"},
    {QF_E_SESSION_BAD_ADDRESS, "QF_E_SESSION_BAD_ADDRESS"},
    {QF_E_SESSION_IO, "QF_E_SESSION_IO"},
    {QF_E_SESSION_CLOSED, "QF_E_SESSION_CLOSED"},
};

// "0x80040041 (the component's parse failure)".
std::string hresultText(HRESULT hr) {
    const char* name = "no name in this program's table";
    for (const HresultName& n : hresultNames)
        if (n.hr == hr) name = n.name;
    char text[96];
    std::snprintf(text, sizeof text, "0x%08X (%s)", static_cast<unsigned>(hr), name);
    return text;
}

void printFailure(std::FILE* out, const Failure& f) {
    std::fprintf(out, "%s returned %s.\n", f.call.c_str(), hresultText(f.hr).c_str());
    if (!f.info) return;
    qf::unique_bstr description, source, helpFile;
    DWORD helpContext = 0;
    GUID iid{};
    f.info->GetDescription(description.put());
    f.info->GetSource(source.put());
    f.info->GetHelpFile(helpFile.put());
    f.info->GetHelpContext(&helpContext);
    f.info->GetGUID(&iid);
    std::fprintf(out, "Its error object:\n");
    std::fprintf(out, "  description:  %s\n", narrow(description.get()).c_str());
    std::fprintf(out, "  source:       %s\n", narrow(source.get()).c_str());
    std::fprintf(out, "  help file:    %s\n", narrow(helpFile.get()).c_str());
    std::fprintf(out, "  help context: %u (the topic of the help file that explains it)\n",
                 static_cast<unsigned>(helpContext));
    std::fprintf(out, "  interface:    {%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}%s\n",
                 iid.Data1, iid.Data2, iid.Data3, iid.Data4[0], iid.Data4[1], iid.Data4[2],
                 iid.Data4[3], iid.Data4[4], iid.Data4[5], iid.Data4[6], iid.Data4[7],
                 IsEqualIID(iid, IID_FormattedIO) ? " (FormattedIO)" : "");
}

void write(FormattedIO* io, std::string_view command) {
    const qf::unique_bstr text = wide(command);
    check("WriteString \"" + std::string(command) + "\"",
          [&] { return io->WriteString(text.get(), VARIANT_TRUE); });
}

std::string queryText(FormattedIO* io, std::string_view command) {
    write(io, command);
    qf::unique_bstr response;
    check("ReadString", [&] { return io->ReadString(response.put()); });
    std::string text = narrow(response.get());
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

double queryNumber(FormattedIO* io, std::string_view command) {
    write(io, command);
    qf::unique_variant number;
    check("ReadNumber", [&] { return io->ReadNumber(NumberType_R8, VARIANT_TRUE, number.get()); });
    return number.dblVal;
}

// The waveform in the terminal and, when `svgFile` is given, as an SVG file.
void drawWaveform(std::span<const double> samples, const std::string& svgFile) {
    const qf::plot::Trace trace = qf::plot::traceOf(
        samples, "WAV:DATA? (" + std::to_string(samples.size()) + " points, REAL,64)");
    std::printf("%s", qf::plot::terminalPlotOf(trace, qf::plot::terminalColumns(), 16).c_str());
    if (svgFile.empty()) return;
    if (qf::plot::writeSvg(trace, svgFile))
        std::printf("The same waveform as an SVG drawing: %s\n", svgFile.c_str());
    else
        std::printf("The SVG drawing could not be written to %s\n", svgFile.c_str());
}

// The waveform as big-endian 64-bit reals in one definite-length block.
void readWaveform(FormattedIO* io, const std::string& svgFile) {
    write(io, "FORM:DATA REAL,64;:FORM:BORD NORM;:WAV:POIN " + std::to_string(waveformPoints));
    write(io, "WAV:DATA?");
    check("put_BigEndian", [&] { return io->put_BigEndian(VARIANT_TRUE); });
    qf::unique_variant block;
    check("ReadIEEEBlock", [&] {
        return io->ReadIEEEBlock(NumberType_R8, VARIANT_TRUE, VARIANT_TRUE, block.get());
    });
    LONG upper = -1;
    double* data = nullptr;
    check("SafeArrayGetUBound", [&] { return SafeArrayGetUBound(block.parray, 1, &upper); });
    check("SafeArrayAccessData",
          [&] { return SafeArrayAccessData(block.parray, reinterpret_cast<void**>(&data)); });
    const std::span<const double> samples(data, static_cast<std::size_t>(upper + 1));
    std::printf("%-34s -> %zu REAL,64 values in a definite-length block\n\n",
                "WAV:DATA?, ReadIEEEBlock", samples.size());
    drawWaveform(samples, svgFile);
    SafeArrayUnaccessData(block.parray);
}

// A deliberate failure: a number asked of a response that is text.
void showOneFailure(FormattedIO* io) {
    std::printf("\nA deliberate failure: ReadNumber of the answer to *IDN?, which is no number.\n");
    try {
        write(io, "*IDN?");
        check("ReadNumber", [&] {
            qf::unique_variant number;
            return io->ReadNumber(NumberType_R8, VARIANT_TRUE, number.get());
        });
        std::printf("It did not fail.\n");
    } catch (const Failure& f) {
        printFailure(stdout, f);
    }
}

void run(const std::string& address, const std::string& svgFile) {
    CLSID clsid{};
    qf::com_ptr<FormattedIO> io;
    check("CLSIDFromProgID \"Instr.Quillform\" (is it registered?)",
          [&] { return CLSIDFromProgID(u"Instr.Quillform", &clsid); });
    check("CoCreateInstance", [&] {
        return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_FormattedIO,
                                io.put_void());
    });
    std::printf("Quillform created by its ProgID Instr.Quillform\n");

    qf::com_ptr<MessageResource> session;
    check("QfOpenSession \"" + address + "\"",
          [&] { return QfOpenSession(address.c_str(), nullptr, session.put()); });
    check("putref_IO", [&] { return io->putref_IO(session.get()); });
    std::printf("Session opened on %s and attached\n\n", address.c_str());

    std::printf("%-34s -> \"%s\"\n", "*IDN?, ReadString", queryText(io.get(), "*IDN?").c_str());
    std::printf("%-34s -> %.9g V\n", "MEAS:VOLT:DC?, ReadNumber",
                queryNumber(io.get(), "MEAS:VOLT:DC?"));
    readWaveform(io.get(), svgFile);
    showOneFailure(io.get());
    io->putref_IO(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    std::string svgFile, address;
    if (argc == 4 && std::string_view(argv[1]) == "--svg") {
        svgFile = argv[2];
        address = argv[3];
    } else if (argc == 2) {
        address = argv[1];
    } else {
        std::fprintf(stderr, "usage: instrument_client [--svg FILE] ADDRESS\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    int status = 0;
    try {
        run(address, svgFile);
    } catch (const Failure& f) {
        std::fflush(stdout);
        std::fprintf(stderr, "\nThe main job failed: ");
        printFailure(stderr, f);
        status = 1;
    }
    // No object is left, so this unloads the module.
    CoFreeUnusedLibraries();
    CoUninitialize();
    return status;
}
