// The failures of sessions: one table of kinds (HRESULT and wording), the
// exception that carries one inside the library, and the guard that turns it
// into an HRESULT and an error object at the COM edge.
#pragma once

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "address.h"
#include "quillform/sessions.h"

namespace qf::sessions {

enum class Fault {
    BadAddress,   // the address cannot be parsed
    BadOptions,   // the options cannot be parsed
    UnknownHost,  // the host name does not resolve
    Refused,      // nobody listens at the address
    NoDevice,     // a device file cannot be opened or set up
    Timeout,      // the time limit passed
    Closed,       // the peer closed the connection
    Protocol,     // the peer broke the protocol
    Io,           // any other system failure
    BadArgument,  // a caller's argument is out of range
    NoServer,     // no VXI-11 server is registered, or the portmapper cannot be reached
    Device,       // a VXI-11 device answered with an error code
};

class session_error : public std::runtime_error {
  public:
    session_error(HRESULT hr, const std::string& description)
        : std::runtime_error(description), hr_(hr) {}
    HRESULT result() const noexcept { return hr_; }

  private:
    HRESULT hr_;
};

// Raises `fault` about `subject` (an address, or the text refused) with the
// detail the kind's wording takes.
[[noreturn]] void raise(Fault fault, std::string_view subject, std::string_view detail);
// Raises Fault::Timeout about `address`: the time limit of `settings` passed
// `during` ("waiting for a reply", "sending").
[[noreturn]] void raiseTimeout(std::string_view address, const SessionSettings& settings,
                               std::string_view during);
// The system's words for errno value `error`.
std::string systemText(int error);

// Leaves an error object for the calling thread: our source, `iid`, the text.
void setThreadError(REFIID iid, const std::string& description);

// The one edge between exceptions and HRESULTs: runs body, returns S_OK, or
// the failure's HRESULT with an error object naming `iid`.
template <class Body>
HRESULT guard(REFIID iid, Body&& body) noexcept {
    try {
        body();
        return S_OK;
    } catch (const session_error& e) {
        setThreadError(iid, e.what());
        return e.result();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace qf::sessions
