// Rich error objects: building one from its fields, and reading the fields of
// an existing one.
#pragma once

#include "quillform/holders.h"

struct ErrorFields {
    qf::unique_bstr description;
    GUID iid{};
    DWORD helpContext = 0;
    qf::unique_bstr helpFile;
    qf::unique_bstr source;
};

// CreateErrorInfo, then each field set from a fresh copy. When no error object
// can be created, raises the COM support error E_POINTER.
qf::com_ptr<IErrorInfo> BuildErrorInfo(const OLECHAR* description, REFIID iid, DWORD helpContext,
                                       const OLECHAR* helpFile, const OLECHAR* source);
qf::com_ptr<IErrorInfo> BuildErrorInfo(const ErrorFields& fields);

// The five fields of an error object; a field its getter refuses stays empty
// (or 0). A null error object raises the COM support error E_POINTER.
ErrorFields ReadErrorInfo(IErrorInfo* info);
