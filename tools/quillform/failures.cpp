#include "failures.h"

#include "hresult_names.h"
#include "quillform/holders.h"
#include "quillform/sessions.h"
#include "text_convert.h"

namespace qf::cli {

namespace {

std::string FieldOf(IErrorInfo* info, HRESULT (STDMETHODCALLTYPE IErrorInfo::*get)(BSTR*)) {
    unique_bstr text;
    if (FAILED((info->*get)(text.put()))) return {};
    return fromBstr(text.get());
}

}  // namespace

ErrorReport reportOf(HRESULT hr, IErrorInfo* info) {
    ErrorReport r;
    r.hresult = hr;
    if (const HresultInfo* row = findHresult(hr)) {
        r.name = row->name;
        r.hint = row->hint;
    }
    if (info) {
        r.hasErrorObject = true;
        r.description = FieldOf(info, &IErrorInfo::GetDescription);
        r.source = FieldOf(info, &IErrorInfo::GetSource);
        r.helpFile = FieldOf(info, &IErrorInfo::GetHelpFile);
        DWORD context = 0;
        if (SUCCEEDED(info->GetHelpContext(&context))) r.helpContext = context;
    }
    return r;
}

ExitStatus instrument_failure::status() const noexcept {
    return report_.hresult == QF_E_SESSION_BAD_ADDRESS ? ExitStatus_Usage : ExitStatus_Failure;
}

void clearErrorObject() {
    SetErrorInfo(0, nullptr);
}

void throwIfFailed(HRESULT hr) {
    if (SUCCEEDED(hr)) return;
    IErrorInfo* raw = nullptr;
    if (GetErrorInfo(0, &raw) != S_OK) raw = nullptr;
    const auto info = com_ptr<IErrorInfo>::attach(raw);
    throw instrument_failure(reportOf(hr, info.get()));
}

}  // namespace qf::cli
