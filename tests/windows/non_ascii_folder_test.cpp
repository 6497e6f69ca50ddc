// The DLL registered from a folder whose name the ANSI code page cannot spell
// (a copy, loaded and registered by this program after regsvr32 /u): the
// class's InprocServer32 and the type library's registered path are the
// folder's real name, and unregistering leaves nothing.
#include <gtest/gtest.h>

#include <string>

#include "component/type_library.h"
#include "quillform/quillform.h"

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

TEST(NonAsciiFolder, RegistersTheDllUnderItsRealPathAndUnregistersIt) {
    wchar_t here[MAX_PATH] = {};
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, here), 0u);
    // U+00FC is in the ANSI code page 1252, U+03BC is not.
    const std::wstring folder = std::wstring(here) + L"\\Pr\u00FCfstand-\u03BC";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring dll = folder + L"\\Quillform.dll";
    ASSERT_TRUE(CopyFileW(L"Quillform.dll", dll.c_str(), FALSE));
    HMODULE module = LoadLibraryW(dll.c_str());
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
    FreeLibrary(module);
    DeleteFileW(dll.c_str());
    RemoveDirectoryW(folder.c_str());
}

}  // namespace
