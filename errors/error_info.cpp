#include "errors/error_info.h"

#include "errors/text_conversions.h"
#include "quillform/comdef.h"

namespace qf {

com_ptr<IErrorInfo> buildErrorInfo(const OLECHAR* description, REFIID iid, DWORD helpContext,
                                   const OLECHAR* helpFile, const OLECHAR* source) {
    com_ptr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.put())) || !create) _com_issue_error(E_POINTER);
    {
        unique_bstr copy = bstrCopy(description);
        create->SetDescription(copy.get());
    }
    create->SetGUID(iid);
    create->SetHelpContext(helpContext);
    {
        unique_bstr copy = bstrCopy(helpFile);
        create->SetHelpFile(copy.get());
    }
    {
        unique_bstr copy = bstrCopy(source);
        create->SetSource(copy.get());
    }
    com_ptr<IErrorInfo> info;
    if (FAILED(create.query(IID_IErrorInfo, info)) || !info) _com_issue_error(E_POINTER);
    return info;
}

com_ptr<IErrorInfo> buildErrorInfo(const ErrorFields& fields) {
    return buildErrorInfo(fields.description.get(), fields.iid, fields.helpContext,
                          fields.helpFile.get(), fields.source.get());
}

ErrorFields readErrorInfo(IErrorInfo* info) {
    if (!info) _com_issue_error(E_POINTER);
    ErrorFields fields;
    if (FAILED(info->GetDescription(fields.description.put()))) fields.description.reset();
    if (FAILED(info->GetGUID(&fields.iid))) fields.iid = GUID{};
    if (FAILED(info->GetHelpContext(&fields.helpContext))) fields.helpContext = 0;
    if (FAILED(info->GetHelpFile(fields.helpFile.put()))) fields.helpFile.reset();
    if (FAILED(info->GetSource(fields.source.put()))) fields.source.reset();
    return fields;
}

}  // namespace qf
