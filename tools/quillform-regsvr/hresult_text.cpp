#include "hresult_text.h"

#include <cstdio>

#include "quillform/oleauto.h"
#include "quillform/winreg.h"

namespace regsvr {

namespace {

struct Known {
    HRESULT hr;
    const char* name;
    const char* message;
};

// The results of registration entry points and of the registry beneath them.
const Known kKnown[] = {
    {S_OK, "S_OK", "The operation completed successfully."},
    {S_FALSE, "S_FALSE", "The operation completed, with nothing to do."},
    {E_FAIL, "E_FAIL", "Unspecified error."},
    {E_UNEXPECTED, "E_UNEXPECTED", "Catastrophic failure."},
    {E_NOTIMPL, "E_NOTIMPL", "Not implemented."},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "Not enough memory resources are available to complete this operation."},
    {E_INVALIDARG, "E_INVALIDARG", "The parameter is incorrect."},
    {E_POINTER, "E_POINTER", "Invalid pointer."},
    {E_ACCESSDENIED, "E_ACCESSDENIED", "Access is denied."},
    {DISP_E_EXCEPTION, "DISP_E_EXCEPTION", "Exception occurred."},
    {TYPE_E_LIBNOTREGISTERED, "TYPE_E_LIBNOTREGISTERED", "Library not registered."},
    {TYPE_E_CANTLOADLIBRARY, "TYPE_E_CANTLOADLIBRARY", "Error loading type library/DLL."},
    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "ERROR_FILE_NOT_FOUND", "The system cannot find the file specified."},
    {HRESULT_FROM_WIN32(ERROR_WRITE_FAULT), "ERROR_WRITE_FAULT", "The system cannot write to the specified device."},
    {HRESULT_FROM_WIN32(ERROR_READ_FAULT), "ERROR_READ_FAULT", "The system cannot read from the specified device."},
    {HRESULT_FROM_WIN32(ERROR_DISK_FULL), "ERROR_DISK_FULL", "There is not enough space on the disk."},
    {HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER), "ERROR_INVALID_PARAMETER", "The parameter is incorrect."},
    {HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), "ERROR_MOD_NOT_FOUND", "The specified module could not be found."},
    {HRESULT_FROM_WIN32(ERROR_BADDB), "ERROR_BADDB", "The configuration registry database is corrupt."},
    {HRESULT_FROM_WIN32(ERROR_BADKEY), "ERROR_BADKEY", "The configuration registry key is invalid."},
    {HRESULT_FROM_WIN32(ERROR_KEY_DELETED), "ERROR_KEY_DELETED",
     "Illegal operation attempted on a registry key that has been marked for deletion."},
    {HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND), "ERROR_RESOURCE_DATA_NOT_FOUND",
     "The specified image file did not contain a resource section."},
    {HRESULT_FROM_WIN32(ERROR_RESOURCE_TYPE_NOT_FOUND), "ERROR_RESOURCE_TYPE_NOT_FOUND",
     "The specified resource type cannot be found in the image file."},
    {HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND), "ERROR_RESOURCE_NAME_NOT_FOUND",
     "The specified resource name cannot be found in the image file."},
};

}  // namespace

std::string hresultText(HRESULT hr) {
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(hr));
    for (const Known& k : kKnown)
        if (k.hr == hr) return std::string(number) + " " + k.name + ": " + k.message;
    return std::string(number) + (SUCCEEDED(hr) ? " (a success code)" : " (a failure code)");
}

}  // namespace regsvr
