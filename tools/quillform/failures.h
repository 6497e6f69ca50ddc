// The two kinds of failure the client reports, and the exit status of each:
// a usage error (2) and an instrument or I/O failure (1) with every field of
// the error object that came with it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "quillform/oaidl.h"

namespace qf::cli {

enum ExitStatus : int { ExitStatus_Success = 0, ExitStatus_Failure = 1, ExitStatus_Usage = 2 };

// What a failed call said: its HRESULT and the error object's fields.
struct ErrorReport {
    HRESULT hresult = S_OK;
    std::string name;  // "E_INVALIDARG"; empty for an HRESULT without a known name
    bool hasErrorObject = false;
    std::string description, source, helpFile;
    std::uint32_t helpContext = 0;
    std::string hint;  // what to try next; empty when there is nothing to say
};

// Fills a report from an HRESULT and the error object (null: none) that came with it.
ErrorReport reportOf(HRESULT hr, IErrorInfo* info);

// A failure of the instrument, the session or the component.
class instrument_failure : public std::runtime_error {
  public:
    explicit instrument_failure(ErrorReport r)
        : std::runtime_error(r.description), report_(std::move(r)) {}
    const ErrorReport& report() const noexcept { return report_; }
    // Some failures of a call are the caller's mistake (an address that
    // cannot be parsed): those exit as usage errors.
    ExitStatus status() const noexcept;

  private:
    ErrorReport report_;
};

// A command line that cannot be carried out as given.
class usage_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A local file that cannot be read or written: an I/O failure.
class file_failure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws instrument_failure for a failed HRESULT, with the thread's error
// object. Call clearErrorObject before the call, so that a failure without an
// error object of its own is not reported with an older one.
void clearErrorObject();
void throwIfFailed(HRESULT hr);

// Runs one COM call and throws if it fails.
template <class Call>
void checked(Call&& call) {
    clearErrorObject();
    throwIfFailed(call());
}

}  // namespace qf::cli
