// The DLL as the platform's own COM finds it after regsvr32: its registry
// keys and those of its type library, creation by ProgID through
// CoCreateInstance, and DllCanUnloadNow and unloading through
// CoFreeUnusedLibraries.
#include <gtest/gtest.h>

#include <string>

#include "quillform/quillform.h"

namespace {

constexpr const wchar_t* kClassKey = L"CLSID\\{db8cbf1d-d6d3-11d4-aa51-00a024ee30bd}";

// A string value under HKEY_CLASSES_ROOT, or "<absent>".
std::wstring ClassesValue(const std::wstring& key, const wchar_t* name = nullptr) {
    wchar_t data[1024] = {};
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size) !=
        ERROR_SUCCESS)
        return L"<absent>";
    return data;
}

bool ClassesKeyExists(const std::wstring& key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

class Registered : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(Registered, WritesTheKeysOfTheClassAndItsProgIDs) {
    EXPECT_EQ(ClassesValue(L"Instr.Quillform.1"), L"Instrument COM I/O Quillform Class");
    EXPECT_EQ(ClassesValue(L"Instr.Quillform.1\\CLSID"), L"{db8cbf1d-d6d3-11d4-aa51-00a024ee30bd}");
    EXPECT_EQ(ClassesValue(L"Instr.Quillform"), L"488.2-Style Formatted I/O Class");
    EXPECT_EQ(ClassesValue(L"Instr.Quillform\\CLSID"), L"{db8cbf1d-d6d3-11d4-aa51-00a024ee30bd}");
    EXPECT_EQ(ClassesValue(L"Instr.Quillform\\CurVer"), L"Instr.Quillform.1");
    const std::wstring cls = kClassKey;
    EXPECT_EQ(ClassesValue(cls), L"Instrument COM I/O Quillform Class");
    EXPECT_EQ(ClassesValue(cls + L"\\ProgID"), L"Instr.Quillform.1");
    EXPECT_EQ(ClassesValue(cls + L"\\VersionIndependentProgID"), L"Instr.Quillform");
    EXPECT_TRUE(ClassesKeyExists(cls + L"\\Programmable"));
    EXPECT_EQ(ClassesValue(cls + L"\\InprocServer32", L"ThreadingModel"), L"Both");
    const std::wstring server = ClassesValue(cls + L"\\InprocServer32");
    ASSERT_GE(server.size(), 13u);
    EXPECT_EQ(server.substr(server.size() - 13), L"Quillform.dll");
}

// RegisterTypeLib's keys for QUILLFORMLib, the DLL's own TYPELIB resource.
constexpr const wchar_t* kLibraryKey = L"TypeLib\\{6F1B5C2E-9A47-4D3B-8E21-5C07A93D61F4}\\1.0";
constexpr const wchar_t* kOwnSystem = sizeof(void*) == 4 ? L"\\409\\win32" : L"\\409\\win64";

std::wstring DllDirectory() {
    const std::wstring server = ClassesValue(std::wstring(kClassKey) + L"\\InprocServer32");
    return server.substr(0, server.find_last_of(L'\\'));
}

TEST_F(Registered, RegistersTheTypeLibraryFromTheDll) {
    const std::wstring lib = kLibraryKey;
    EXPECT_EQ(ClassesValue(lib), L"Instrument COM 488.2 Formatted I/O 1.0");
    EXPECT_EQ(ClassesValue(lib + kOwnSystem), DllDirectory() + L"\\Quillform.dll");
    EXPECT_EQ(ClassesValue(lib + L"\\HELPDIR"), DllDirectory());
}

// The library has no flags of its own.
TEST_F(Registered, TheTypeLibraryFlagsAreTheLibrarysOwn) {
    EXPECT_EQ(ClassesValue(std::wstring(kLibraryKey) + L"\\FLAGS"), L"0");
}

TEST_F(Registered, CreatesTheObjectByItsProgIDThroughCoCreateInstance) {
    for (const wchar_t* progId : {L"Instr.Quillform", L"Instr.Quillform.1"}) {
        SCOPED_TRACE(testing::Message() << static_cast<const void*>(progId));
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_FmtdIOCls));
        qf::com_ptr<FormattedIO> io;
        ASSERT_EQ(
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_FormattedIO, io.put_void()),
            S_OK);
        ASSERT_TRUE(io);
        VARIANT_BOOL bigEndian = VARIANT_FALSE;
        EXPECT_EQ(io->get_BigEndian(&bigEndian), S_OK);
        EXPECT_EQ(bigEndian, VARIANT_TRUE);
    }
}

TEST_F(Registered, IsUnloadedByCoFreeUnusedLibrariesOnceNoObjectIsLeft) {
    {
        qf::com_ptr<FormattedIO> io;
        ASSERT_EQ(CoCreateInstance(CLSID_FmtdIOCls, nullptr, CLSCTX_INPROC_SERVER, IID_FormattedIO,
                                   io.put_void()),
                  S_OK);
        CoFreeUnusedLibraries();
        HMODULE dll = GetModuleHandleW(L"Quillform.dll");
        ASSERT_NE(dll, nullptr) << "unloaded while an object lives";
        auto canUnloadNow = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
            reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")));
        ASSERT_NE(canUnloadNow, nullptr);
        EXPECT_EQ(canUnloadNow(), S_FALSE);
        io.reset();
        EXPECT_EQ(canUnloadNow(), S_OK);
    }
    // The platform waits a while before it unloads a DLL that said S_OK.
    for (int i = 0; i < 50 && GetModuleHandleW(L"Quillform.dll"); ++i) {
        CoFreeUnusedLibrariesEx(0, 0);
        Sleep(20);
    }
    EXPECT_EQ(GetModuleHandleW(L"Quillform.dll"), nullptr);
}

}  // namespace
