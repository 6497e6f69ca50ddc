// The DLL in a folder whose name the ANSI code page cannot spell (a copy,
// loaded and registered by this program after regsvr32 /u): the class's
// InprocServer32 and the type library's registered path are the folder's real
// name, unregistering leaves nothing, and its error objects name the help file
// in that folder.
#include <gtest/gtest.h>

#include <string>

#include "component/type_library.h"
#include "quillform/quillform.h"
#include "tests/support/module_help_file.h"

namespace {

using EntryPoint = HRESULT(STDAPICALLTYPE*)();

EntryPoint Entry(HMODULE module, const char* name) {
    return reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::wstring ServerPath() {
    wchar_t data[1024] = {};
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CLASSES_ROOT,
                     L"CLSID\\{db8cbf1d-d6d3-11d4-aa51-00a024ee30bd}\\InprocServer32", nullptr,
                     RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return L"<absent>";
    return data;
}

// A copy of the DLL in a folder under the current one whose name the ANSI code
// page cannot spell, loaded for one test and removed with its folder after.
struct DllInNonAsciiFolder {
    DllInNonAsciiFolder() {
        wchar_t here[MAX_PATH] = {};
        if (GetCurrentDirectoryW(MAX_PATH, here) == 0) return;
        // U+00FC is in the ANSI code page 1252, U+03BC is not.
        folder = std::wstring(here) + L"\\Pr\u00FCfstand-\u03BC";
        dll = folder + L"\\Quillform.dll";
        CreateDirectoryW(folder.c_str(), nullptr);
        if (CopyFileW(L"Quillform.dll", dll.c_str(), FALSE)) module = LoadLibraryW(dll.c_str());
    }
    ~DllInNonAsciiFolder() {
        if (module) FreeLibrary(module);
        DeleteFileW(dll.c_str());
        RemoveDirectoryW(folder.c_str());
    }

    std::wstring folder;
    std::wstring dll;
    HMODULE module = nullptr;
};

TEST(NonAsciiFolder, RegistersTheDllUnderItsRealPathAndUnregistersIt) {
    const DllInNonAsciiFolder copy;
    const HMODULE module = copy.module;
    const std::wstring& dll = copy.dll;
    ASSERT_NE(module, nullptr);
    ASSERT_NE(Entry(module, "DllRegisterServer"), nullptr);

    EXPECT_EQ(Entry(module, "DllRegisterServer")(), S_OK);
    EXPECT_EQ(ServerPath(), dll);
    qf::unique_bstr registered;
    EXPECT_EQ(QueryPathOfRegTypeLib(qf::LIBID_QUILLFORMLib, 1, 0, 1033, registered.put()), S_OK);
    EXPECT_EQ(std::wstring(registered ? registered.get() : L""), dll);

    EXPECT_EQ(Entry(module, "DllUnregisterServer")(), S_OK);
    EXPECT_EQ(ServerPath(), L"<absent>");
    qf::unique_bstr none;
    EXPECT_EQ(QueryPathOfRegTypeLib(qf::LIBID_QUILLFORMLib, 1, 0, 1033, none.put()),
              TYPE_E_LIBNOTREGISTERED);
}

// The error objects of such a DLL name the help file in its folder, by the
// folder's real name.
TEST(NonAsciiFolder, ErrorObjectsNameTheHelpFileInTheDllsFolder) {
    const DllInNonAsciiFolder copy;
    ASSERT_NE(copy.module, nullptr);
    const auto getClassObject = reinterpret_cast<qf::test::GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(copy.module, "DllGetClassObject")));
    EXPECT_EQ(qf::test::HelpFileOfModule(getClassObject), copy.folder + L"\\instrcom.chm");
}

}  // namespace
