#include "session_error.h"

#include <array>
#include <cstring>
#include <vector>

#include "quillform/oleauto.h"
#include "quillform/win32.h"

namespace qf::sessions {

namespace {

struct FaultRow {
    Fault fault;
    HRESULT hr;
    // %S is the subject (the address), %D the detail.
    const char* wording;
};

constexpr std::array<FaultRow, 12> faultRows{{
    {Fault::BadAddress, QF_E_SESSION_BAD_ADDRESS,
     "cannot open \"%S\": %D. Accepted forms: tcp://HOST[:PORT] (raw socket, port 5025 by "
     "default), serial:DEVICE[?baud=9600&bits=8&parity=none|odd|even&stop=1|2&"
     "flow=none|rtscts|xonxoff], sim: (the simulated instrument), vxi11://HOST[/DEVICE]"},
    {Fault::BadOptions, QF_E_SESSION_BAD_ADDRESS,
     "options \"%S\": %D. Accepted: timeout=MILLISECONDS, termchar=0..255 or 0xHH, "
     "termchar-enabled=1|0, send-end=1|0, joined by '&'"},
    {Fault::UnknownHost, QF_E_SESSION_NOT_FOUND, "%S: unknown host %D"},
    {Fault::Refused, QF_E_SESSION_NOT_FOUND,
     "%S: connection refused by %D (is the instrument listening on that port?)"},
    {Fault::NoDevice, QF_E_SESSION_NOT_FOUND, "%S: cannot open the device: %D"},
    {Fault::Timeout, QF_E_SESSION_TIMEOUT, "%S: timed out after %D"},
    {Fault::Closed, QF_E_SESSION_CLOSED, "%S: the instrument closed the connection %D"},
    {Fault::Protocol, QF_E_SESSION_IO, "%S: protocol error: %D"},
    {Fault::Io, QF_E_SESSION_IO, "%S: I/O failure: %D"},
    {Fault::BadArgument, E_INVALIDARG, "%S: %D"},
    {Fault::NoServer, QF_E_SESSION_NOT_FOUND, "%S: no VXI-11 server found: %D"},
    {Fault::Device, QF_E_SESSION_IO, "%S: the instrument answered %D"},
}};

std::u16string utf16(const std::string& text) {
    if (text.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string wide(n > 0 ? static_cast<std::size_t>(n) : 0, u'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                            reinterpret_cast<LPWSTR>(wide.data()), n);
    return wide;
}

}  // namespace

void raise(Fault fault, std::string_view subject, std::string_view detail) {
    const FaultRow& row = faultRows[static_cast<std::size_t>(fault)];
    std::string text;
    for (const char* p = row.wording; *p; ++p) {
        if (p[0] == '%' && (p[1] == 'S' || p[1] == 'D')) {
            text += p[1] == 'S' ? subject : detail;
            ++p;
            // "sim:" before the wording's own ':' would read "sim::".
            if (p[1] == ':' && !text.empty() && text.back() == ':') ++p;
        } else {
            text += *p;
        }
    }
    throw session_error(row.hr, text);
}

void raiseTimeout(std::string_view address, const SessionSettings& settings,
                  std::string_view during) {
    raise(Fault::Timeout, address,
          std::to_string(settings.timeoutMs) + " ms " + std::string(during));
}

std::string systemText(int error) {
    char buffer[256];
    // The GNU strerror_r returns its text, which need not be the buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

void setThreadError(REFIID iid, const std::string& description) {
    com_ptr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.put())) || !create) return;
    std::u16string text = utf16(description), source = u"Quillform.Sessions";
    create->SetDescription(text.data());
    create->SetSource(source.data());
    create->SetGUID(iid);
    com_ptr<IErrorInfo> info;
    if (SUCCEEDED(create.query(IID_IErrorInfo, info))) SetErrorInfo(0, info.get());
}

}  // namespace qf::sessions
