// The help file that a module's error objects name, as a client sees it: the
// error object left by a call that fails for want of a resource.
#pragma once

#include <string>

#include "quillform/formattedio.h"
#include "quillform/holders.h"
#include "quillform/oleauto.h"
#include "tests/support/com_client.h"

namespace qf::test {

// Empty when the module makes no object or leaves no error object.
inline std::basic_string<OLECHAR> HelpFileOfModule(GetClassObjectFn getClassObject) {
    com_ptr<IClassFactory> factory;
    com_ptr<FormattedIO> io;
    if (!getClassObject ||
        FAILED(getClassObject(CLSID_FmtdIOCls, IID_IClassFactory, factory.put_void())) ||
        FAILED(factory->CreateInstance(nullptr, IID_FormattedIO, io.put_void())))
        return {};
    unique_bstr text;
    com_ptr<IErrorInfo> error;
    if (io->ReadString(text.put()) != E_FAIL || GetErrorInfo(0, error.put()) != S_OK || !error)
        return {};
    unique_bstr helpFile;
    if (FAILED(error->GetHelpFile(helpFile.put())) || !helpFile) return {};
    return {helpFile.get(), helpFile.length()};
}

}  // namespace qf::test
