// The component's failures with a numbered, localisable message and a rich
// error object, and their parse-failure kind.
#pragma once

#include <stdexcept>
#include <string>

#include "errors/messages.h"
#include "quillform/comdef.h"
#include "quillform/holders.h"

namespace qf {

class win32_error;

class loc_com_error : public std::runtime_error {
  public:
    // The table text of messageId, as message text and description.
    loc_com_error(UINT messageId, DWORD helpContext, const OLECHAR* helpFile, const OLECHAR* source,
                  REFIID iid, HRESULT hr);
    // A description of the caller's, kept as message text in narrow form.
    loc_com_error(const OLECHAR* description, DWORD helpContext, const OLECHAR* helpFile,
                  const OLECHAR* source, REFIID iid, HRESULT hr);
    // A Win32 failure with the module's help file and source.
    loc_com_error(const win32_error& e, DWORD helpContext, REFIID iid);
    // The COM support error, with the fields of its own error object.
    loc_com_error(const _com_error& e, REFIID iid);
    // A new error object with the fields read from that of o.
    loc_com_error(const loc_com_error& o);
    loc_com_error& operator=(const loc_com_error&) = delete;
    ~loc_com_error() override;

    const char* what() const noexcept override { return message_.c_str(); }
    // Hands the error object (if any) to the calling thread; returns the HRESULT.
    HRESULT set_error_info() const;
    // Replaces the error object by one built from the calling thread's, which
    // is taken from the thread. Raises _com_error E_POINTER when it has none.
    void load_thread_error_info();

    HRESULT hresult() const noexcept { return hr_; }
    IErrorInfo* error_info() const noexcept { return errorInfo_.get(); }

  protected:
    // An error with no message text and no error object yet.
    loc_com_error(const char* baseText, HRESULT hr) noexcept;
    // Message text and error object given separately.
    loc_com_error(std::string message, const OLECHAR* description, DWORD helpContext,
                  const OLECHAR* helpFile, const OLECHAR* source, REFIID iid, HRESULT hr);

  private:
    struct TableText;
    loc_com_error(TableText&& text, DWORD helpContext, const OLECHAR* helpFile,
                  const OLECHAR* source, REFIID iid, HRESULT hr);

    std::string message_;
    com_ptr<IErrorInfo> errorInfo_;
    HRESULT hr_;
};

namespace formattedio_parse {

// Response data that cannot be parsed or converted: HRESULT 0x80040041, no
// message text of its own, the module's help file and source.
class formattedio_parse_error : public loc_com_error {
  public:
    formattedio_parse_error(UINT messageId, DWORD helpContext);
    formattedio_parse_error(const OLECHAR* description, DWORD helpContext);
    formattedio_parse_error(const formattedio_parse_error&) = default;
    ~formattedio_parse_error() override;
};

}  // namespace formattedio_parse

// The error of a table row, with the module's help file and source and the
// FormattedIO interface identifier.
loc_com_error localisedError(const MessageRaise& m);
// A Win32 failure likewise, with the help context of the place it surfaced.
loc_com_error localisedError(const win32_error& e, DWORD helpContext);
[[noreturn]] void raise(const MessageRaise& m);

// The failure of a call on the message resource: hr with the error object
// that the resource left for the calling thread.
[[noreturn]] void raiseThreadError(HRESULT hr);

}  // namespace qf
