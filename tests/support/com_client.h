// What a test needs to use the component as a client does: objects made
// through the class object, and the calling thread's error object read back.
#pragma once

#include <string>

#include "quillform/formattedio.h"
#include "quillform/holders.h"

namespace qf::test {

// The component's DllGetClassObject and its file, as the component tests reach
// them (component_entry_linux.cpp: linked into the program; _windows.cpp: the
// DLL, loaded by name).
using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
GetClassObjectFn ComponentGetClassObject();
using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();
CanUnloadNowFn ComponentCanUnloadNow();
std::string ComponentFile();

// A new FmtdIOCls object through DllGetClassObject and IClassFactory.
com_ptr<FormattedIO> CreateFormattedIO();

// A BSTR holding text (bytes taken one per character).
unique_bstr Bstr(const std::string& text);
// The characters of a BSTR, one byte each (characters above 0xFF become '?').
std::string Narrow(BSTR s);

// The calling thread's error object, taken from the thread.
struct ThreadError {
    bool present = false;
    std::string description;
    std::string source;
    std::string helpFile;
    DWORD helpContext = 0;
    GUID iid{};
};
ThreadError TakeThreadError();

// Leaves a marker error object on the thread, to show that a call left it alone.
void SetMarkerError();
inline constexpr const char* kMarkerDescription = "marker left by the test";

}  // namespace qf::test
