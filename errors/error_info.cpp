#include "errors/error_info.h"

#include "errors/text_conversions.h"
#include "quillform/comdef.h"

qf::com_ptr<IErrorInfo> BuildErrorInfo(const OLECHAR* description, REFIID iid, DWORD helpContext,
                                       const OLECHAR* helpFile, const OLECHAR* source) {
    qf::com_ptr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.put())) || !create) _com_issue_error(E_POINTER);
    {
        qf::unique_bstr copy = BstrCopy(description);
        create->SetDescription(copy.get());
    }
    create->SetGUID(iid);
    create->SetHelpContext(helpContext);
    {
        qf::unique_bstr copy = BstrCopy(helpFile);
        create->SetHelpFile(copy.get());
    }
    {
        qf::unique_bstr copy = BstrCopy(source);
        create->SetSource(copy.get());
    }
    qf::com_ptr<IErrorInfo> info;
    if (FAILED(create.query(IID_IErrorInfo, info)) || !info) _com_issue_error(E_POINTER);
    return info;
}

qf::com_ptr<IErrorInfo> BuildErrorInfo(const ErrorFields& fields) {
    return BuildErrorInfo(fields.description.get(), fields.iid, fields.helpContext,
                          fields.helpFile.get(), fields.source.get());
}

ErrorFields ReadErrorInfo(IErrorInfo* info) {
    if (!info) _com_issue_error(E_POINTER);
    ErrorFields fields;
    if (FAILED(info->GetDescription(fields.description.put()))) fields.description.reset();
    if (FAILED(info->GetGUID(&fields.iid))) fields.iid = GUID{};
    if (FAILED(info->GetHelpContext(&fields.helpContext))) fields.helpContext = 0;
    if (FAILED(info->GetHelpFile(fields.helpFile.put()))) fields.helpFile.reset();
    if (FAILED(info->GetSource(fields.source.put()))) fields.source.reset();
    return fields;
}
