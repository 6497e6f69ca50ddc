#include "errors/loc_com_error.h"

#include "errors/error_info.h"
#include "errors/module_settings.h"
#include "errors/resource_string.h"
#include "errors/text_conversions.h"
#include "errors/win32_error.h"
#include "quillform/formattedio.h"

namespace qf {

namespace {

std::string narrowOrEmpty(const OLECHAR* s) {
    return toNarrow(s).value_or(std::string());
}

}  // namespace

loc_com_error::loc_com_error(const char* baseText, HRESULT hr) noexcept
    : std::runtime_error(baseText), hr_(hr) {}

loc_com_error::loc_com_error(std::string message, const OLECHAR* description, DWORD helpContext,
                             const OLECHAR* helpFile, const OLECHAR* source, REFIID iid, HRESULT hr)
    : std::runtime_error(message),
      message_(std::move(message)),
      errorInfo_(buildErrorInfo(description, iid, helpContext, helpFile, source)),
      hr_(hr) {}

// One load of a table text, for the message and the description alike.
struct loc_com_error::TableText {
    explicit TableText(UINT messageId) : text(messageId) {}
    ResourceString text;
};

loc_com_error::loc_com_error(TableText&& table, DWORD helpContext, const OLECHAR* helpFile,
                             const OLECHAR* source, REFIID iid, HRESULT hr)
    : loc_com_error(table.text.narrow(), table.text.wide(), helpContext, helpFile, source, iid,
                    hr) {}

loc_com_error::loc_com_error(UINT messageId, DWORD helpContext, const OLECHAR* helpFile,
                             const OLECHAR* source, REFIID iid, HRESULT hr)
    : loc_com_error(TableText(messageId), helpContext, helpFile, source, iid, hr) {}

loc_com_error::loc_com_error(const OLECHAR* description, DWORD helpContext, const OLECHAR* helpFile,
                             const OLECHAR* source, REFIID iid, HRESULT hr)
    : loc_com_error(narrowOrEmpty(description), description, helpContext, helpFile, source, iid,
                    hr) {}

loc_com_error::loc_com_error(const win32_error& e, DWORD helpContext, REFIID iid)
    : loc_com_error(e.what(), toWide(e.what()).get(), helpContext, helpFilePath(), sourceText(),
                    iid, e.hresult()) {}

loc_com_error::loc_com_error(const _com_error& e, REFIID iid)
    : std::runtime_error("COM support error"), hr_(e.Error()) {
    ErrorFields fields;
    if (const auto info = com_ptr<IErrorInfo>::attach(e.ErrorInfo()))
        fields = readErrorInfo(info.get());
    message_ = narrowOrEmpty(fields.description.get());
    fields.iid = iid;
    errorInfo_ = buildErrorInfo(fields);
}

loc_com_error::loc_com_error(const loc_com_error& o)
    : std::runtime_error(o), message_(o.message_), hr_(o.hr_) {
    if (o.errorInfo_) errorInfo_ = buildErrorInfo(readErrorInfo(o.errorInfo_.get()));
}

loc_com_error::~loc_com_error() = default;

HRESULT loc_com_error::set_error_info() const {
    if (errorInfo_) SetErrorInfo(0, errorInfo_.get());
    return hr_;
}

void loc_com_error::load_thread_error_info() {
    com_ptr<IErrorInfo> thread;
    if (GetErrorInfo(0, thread.put()) != S_OK || !thread) _com_issue_error(E_POINTER);
    errorInfo_ = buildErrorInfo(readErrorInfo(thread.get()));
}

namespace formattedio_parse {

formattedio_parse_error::formattedio_parse_error(UINT messageId, DWORD helpContext)
    : formattedio_parse_error(ResourceString(messageId).wide(), helpContext) {}

formattedio_parse_error::formattedio_parse_error(const OLECHAR* description, DWORD helpContext)
    : loc_com_error(std::string(), description, helpContext, helpFilePath(), sourceText(),
                    IID_FormattedIO, QF_E_PARSE) {}

formattedio_parse_error::~formattedio_parse_error() = default;

}  // namespace formattedio_parse

loc_com_error localisedError(const MessageRaise& m) {
    return loc_com_error(m.id, m.helpContext, helpFilePath(), sourceText(), IID_FormattedIO, m.hr);
}

loc_com_error localisedError(const win32_error& e, DWORD helpContext) {
    return loc_com_error(e, helpContext, IID_FormattedIO);
}

void raise(const MessageRaise& m) {
    throw localisedError(m);
}

namespace {

// The base of a resource failure: its HRESULT, and the error object it finds
// on the thread.
class thread_error : public loc_com_error {
  public:
    explicit thread_error(HRESULT hr) noexcept
        : loc_com_error("A com error was created for reading the IErrorInfo on TLS", hr) {}
};

}  // namespace

void raiseThreadError(HRESULT hr) {
    thread_error e(hr);
    e.load_thread_error_info();
    throw loc_com_error(e);
}

}  // namespace qf
