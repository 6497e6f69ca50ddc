#include "errors/loc_com_error.h"

#include "errors/error_info.h"
#include "errors/module_settings.h"
#include "errors/resource_string.h"
#include "errors/text_conversions.h"
#include "errors/win32_error.h"
#include "quillform/formattedio.h"

namespace {

std::string NarrowOrEmpty(const OLECHAR* s) {
    return ToNarrow(s).value_or(std::string());
}

}  // namespace

loc_com_error::loc_com_error(const char* baseText, HRESULT hr) noexcept
    : std::runtime_error(baseText), hr(hr) {}

loc_com_error::loc_com_error(std::string message, const OLECHAR* description, DWORD helpContext,
                             const OLECHAR* helpFile, const OLECHAR* source, REFIID iid, HRESULT hr)
    : std::runtime_error(message),
      message(std::move(message)),
      errorInfo(BuildErrorInfo(description, iid, helpContext, helpFile, source)),
      hr(hr) {}

// One load of a table text, for the message and the description alike.
struct loc_com_error::TableText {
    explicit TableText(UINT messageId) : text(messageId) {}
    ResourceString text;
};

loc_com_error::loc_com_error(TableText&& table, DWORD helpContext, const OLECHAR* helpFile,
                             const OLECHAR* source, REFIID iid, HRESULT hr)
    : loc_com_error(table.text.Narrow(), table.text.Wide(), helpContext, helpFile, source, iid,
                    hr) {}

loc_com_error::loc_com_error(UINT messageId, DWORD helpContext, const OLECHAR* helpFile,
                             const OLECHAR* source, REFIID iid, HRESULT hr)
    : loc_com_error(TableText(messageId), helpContext, helpFile, source, iid, hr) {}

loc_com_error::loc_com_error(const OLECHAR* description, DWORD helpContext, const OLECHAR* helpFile,
                             const OLECHAR* source, REFIID iid, HRESULT hr)
    : loc_com_error(NarrowOrEmpty(description), description, helpContext, helpFile, source, iid,
                    hr) {}

loc_com_error::loc_com_error(const win32_error& e, DWORD helpContext, REFIID iid)
    : loc_com_error(e.what(), ToWide(e.what()).get(), helpContext, helpFilePath(), sourceText(),
                    iid, e.hresult()) {}

loc_com_error::loc_com_error(const _com_error& e, REFIID iid)
    : std::runtime_error("COM support error"), hr(e.Error()) {
    ErrorFields fields;
    if (IErrorInfo* info = e.ErrorInfo()) {
        fields = ReadErrorInfo(info);
        info->Release();
    }
    message = NarrowOrEmpty(fields.description.get());
    fields.iid = iid;
    errorInfo = BuildErrorInfo(fields);
}

loc_com_error::loc_com_error(const loc_com_error& o)
    : std::runtime_error(o), message(o.message), hr(o.hr) {
    if (o.errorInfo) errorInfo = BuildErrorInfo(ReadErrorInfo(o.errorInfo.get()));
}

loc_com_error::~loc_com_error() = default;

HRESULT loc_com_error::set_error_info() const {
    if (errorInfo) SetErrorInfo(0, errorInfo.get());
    return hr;
}

void loc_com_error::load_thread_error_info() {
    qf::com_ptr<IErrorInfo> thread;
    if (GetErrorInfo(0, thread.put()) != S_OK || !thread) _com_issue_error(E_POINTER);
    errorInfo = BuildErrorInfo(ReadErrorInfo(thread.get()));
}

namespace formattedio_parse {

formattedio_parse_error::formattedio_parse_error(UINT messageId, DWORD helpContext)
    : formattedio_parse_error(ResourceString(messageId).Wide(), helpContext) {}

formattedio_parse_error::formattedio_parse_error(const OLECHAR* description, DWORD helpContext)
    : loc_com_error(std::string(), description, helpContext, helpFilePath(), sourceText(),
                    IID_FormattedIO, QF_E_PARSE) {}

formattedio_parse_error::~formattedio_parse_error() = default;

}  // namespace formattedio_parse

loc_com_error LocalisedError(const MessageRaise& m) {
    return loc_com_error(m.id, m.helpContext, helpFilePath(), sourceText(), IID_FormattedIO, m.hr);
}

loc_com_error LocalisedError(const win32_error& e, DWORD helpContext) {
    return loc_com_error(e, helpContext, IID_FormattedIO);
}

void Raise(const MessageRaise& m) {
    throw LocalisedError(m);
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

void RaiseThreadError(HRESULT hr) {
    thread_error e(hr);
    e.load_thread_error_info();
    throw loc_com_error(e);
}
