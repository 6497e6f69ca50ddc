// Rich error objects: building one from its fields, and reading the fields of
// an existing one.
#pragma once

#include "quillform/holders.h"

namespace qf {

struct ErrorFields {
    unique_bstr description;
    GUID iid{};
    DWORD helpContext = 0;
    unique_bstr helpFile;
    unique_bstr source;
};

// CreateErrorInfo, then each field set from a fresh copy. When no error object
// can be created, raises the COM support error E_POINTER.
com_ptr<IErrorInfo> buildErrorInfo(const OLECHAR* description, REFIID iid, DWORD helpContext,
                                   const OLECHAR* helpFile, const OLECHAR* source);
com_ptr<IErrorInfo> buildErrorInfo(const ErrorFields& fields);

// The five fields of an error object; a field its getter refuses stays empty
// (or 0). A null error object raises the COM support error E_POINTER.
ErrorFields readErrorInfo(IErrorInfo* info);

}  // namespace qf
