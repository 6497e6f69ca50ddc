// Type libraries in the registry: RegisterTypeLib and UnRegisterTypeLib write
// and remove the TypeLib and Interface keys; LoadRegTypeLib and
// QueryPathOfRegTypeLib find a library by its ID, version and locale.
#include <gtest/gtest.h>

#include <string>

#include "quillform/holders.h"
#include "quillform/oleauto.h"
#include "quillform/winreg.h"
#include "tests/platform/registry_helpers.h"
#include "tests/support/data_path.h"
#include "tests/support/temporary_registry.h"

namespace qf::test {
namespace {

// {DB8CBF00-D6D3-11D4-AA51-00A024EE30BD}, and the keys it is registered under.
const GUID kLibid = {0xDB8CBF00, 0xD6D3, 0x11D4, {0xAA, 0x51, 0x00, 0xA0, 0x24, 0xEE, 0x30, 0xBD}};
// Key paths here are relative to HKEY_CLASSES_ROOT. The version's parts are written in
// hexadecimal, so a minor version of 10 would read "3.a".
constexpr char16_t kVersionKey[] = u"TypeLib\\{DB8CBF00-D6D3-11D4-AA51-00A024EE30BD}\\3.0";
constexpr char16_t kFormattedIOKey[] = u"Interface\\{DB8CBF1A-D6D3-11D4-AA51-00A024EE30BD}";
constexpr char16_t kMessageResourceKey[] = u"Interface\\{DB8CBF05-D6D3-11D4-AA51-00A024EE30BD}";
constexpr char16_t kAutomationProxy[] = u"{00020424-0000-0000-C000-000000000046}";

// Copies each char into one char16_t, which gives the right text only for ASCII paths.
std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Each test gets a new fixture, with its own registry and the library loaded but not yet
// registered. Members are destroyed in reverse order, so the library is released while the
// temporary registry is still in place.
class TypeLibRegistry : public testing::Test {
  protected:
    // A fatal failure here skips the test body, so the tests can use lib_ without checking it.
    void SetUp() override { ASSERT_EQ(LoadTypeLib(path_.c_str(), lib_.put()), S_OK); }
    HRESULT registerIt() { return RegisterTypeLib(lib_.get(), path_.c_str(), u"/help/dir"); }
    // Version 3.0, the neutral locale 0 and the 64-bit platform together name the entry that
    // registerIt writes, 3.0\0\win64.
    HRESULT unregisterIt() { return UnRegisterTypeLib(kLibid, 3, 0, 0, SYS_WIN64); }

    TemporaryRegistry registry_;
    std::u16string path_ = Wide(typeLibraryPath("instrcom.tlb"));
    com_ptr<ITypeLib> lib_;
};

TEST_F(TypeLibRegistry, RegisteringWritesTheLibraryAndItsAutomationInterfaces) {
    ASSERT_EQ(registerIt(), S_OK);
    const std::u16string v = kVersionKey;
    struct Entry {
        std::u16string key;
        // A null name reads the key's default value; only the Version entry below names a value.
        const char16_t* name;
        std::u16string data;
    };
    const Entry entries[] = {
        {v, nullptr, u"Instrument COM Message and Formatted I/O Interfaces 3.0"},
        {v + u"\\0\\win64", nullptr, path_},
        {v + u"\\FLAGS", nullptr, u"0"},
        {v + u"\\HELPDIR", nullptr, u"/help/dir"},
        {kFormattedIOKey, nullptr, u"FormattedIO"},
        {std::u16string(kFormattedIOKey) + u"\\ProxyStubClsid", nullptr, kAutomationProxy},
        {std::u16string(kFormattedIOKey) + u"\\ProxyStubClsid32", nullptr, kAutomationProxy},
        {std::u16string(kFormattedIOKey) + u"\\TypeLib", nullptr,
         u"{DB8CBF00-D6D3-11D4-AA51-00A024EE30BD}"},
        {std::u16string(kFormattedIOKey) + u"\\TypeLib", u"Version", u"3.0"},
        {kMessageResourceKey, nullptr, u"MessageResource"},
        {std::u16string(kMessageResourceKey) + u"\\ProxyStubClsid32", nullptr, kAutomationProxy},
    };
    for (const Entry& e : entries)
        EXPECT_EQ(queryString(HKEY_CLASSES_ROOT, e.key.c_str(), e.name), e.data)
            << std::string(e.key.begin(), e.key.end());
    // The enumeration is no interface and gets no key.
    EXPECT_EQ(subkeyNames(HKEY_CLASSES_ROOT, u"Interface").size(), 2u);
}

TEST_F(TypeLibRegistry, RegisteringTwiceIsRegisteringOnce) {
    ASSERT_EQ(registerIt(), S_OK);
    // Comparing the stored file itself shows an added, repeated or reordered entry even where
    // lookups would still agree.
    const std::string once = TemporaryRegistry::read(registry_.userFile());
    ASSERT_EQ(registerIt(), S_OK);
    EXPECT_EQ(TemporaryRegistry::read(registry_.userFile()), once);
}

TEST_F(TypeLibRegistry, TheRegisteredLibraryIsFoundByVersionAndLocale) {
    ASSERT_EQ(registerIt(), S_OK);
    unique_bstr path;
    ASSERT_EQ(QueryPathOfRegTypeLib(kLibid, 3, 0, 0, path.put()), S_OK);
    // The length comes from the BSTR, so a terminator counted as part of the path would make the
    // strings differ.
    EXPECT_EQ(std::u16string(path.get(), path.length()), path_);
    // A locale without its own entry falls back to the neutral one.
    EXPECT_EQ(QueryPathOfRegTypeLib(kLibid, 3, 0, 0x0407, path.put()), S_OK);

    com_ptr<ITypeLib> loaded;
    ASSERT_EQ(LoadRegTypeLib(kLibid, 3, 0, 0x0409, loaded.put()), S_OK);
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(loaded->GetLibAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, kLibid));
    // The attributes belong to the library and have to go back through it while it is still held.
    loaded->ReleaseTLibAttr(attr);

    // Another major version, or a newer minor one than registered, is not there.
    for (auto [major, minor] : {std::pair<WORD, WORD>{2, 0}, {4, 0}, {3, 1}}) {
        // The non-null start shows that a failed load clears the out pointer. It is a plain
        // pointer because a holder would try to release the made-up value 1.
        ITypeLib* none = reinterpret_cast<ITypeLib*>(1);
        EXPECT_EQ(LoadRegTypeLib(kLibid, major, minor, 0, &none), TYPE_E_LIBNOTREGISTERED);
        EXPECT_EQ(none, nullptr);
    }
}

TEST_F(TypeLibRegistry, TheHighestMinorVersionAtOrAboveTheOneAskedIsChosen) {
    const std::u16string root = u"TypeLib\\{DB8CBF00-D6D3-11D4-AA51-00A024EE30BD}";
    // The three versions are written by hand, without registering the library. For a request of
    // 3.0, 4.0 is ruled out by its major version, and of the minors 1 and a, which is 10, the
    // higher wins. Since 3.a has only a win32 entry, the search must not stop at win64 ones.
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, (root + u"\\3.1\\0\\win64").c_str(), nullptr, u"/v31"),
              ERROR_SUCCESS);
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, (root + u"\\3.a\\0\\win32").c_str(), nullptr, u"/v3a"),
              ERROR_SUCCESS);
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, (root + u"\\4.0\\0\\win64").c_str(), nullptr, u"/v40"),
              ERROR_SUCCESS);
    unique_bstr path;
    ASSERT_EQ(QueryPathOfRegTypeLib(kLibid, 3, 0, 0, path.put()), S_OK);
    EXPECT_EQ(std::u16string(path.get(), path.length()), u"/v3a");  // hexadecimal minor 10
}

TEST_F(TypeLibRegistry, UnregisteringRemovesWhatRegisteringWrote) {
    // An unrelated interface is put in first, to show that unregistering takes only the library's
    // own keys and not the whole Interface key.
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, u"Interface\\{00000000-0000-0000-0000-000000000001}",
                        nullptr, u"another"),
              ERROR_SUCCESS);
    ASSERT_EQ(registerIt(), S_OK);
    ASSERT_EQ(unregisterIt(), S_OK);
    // This is the ID key above the version: once 3.0 is gone it has nothing left under it and has
    // to go too.
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, u"TypeLib\\{DB8CBF00-D6D3-11D4-AA51-00A024EE30BD}"));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kFormattedIOKey));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kMessageResourceKey));
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, u"Interface\\{00000000-0000-0000-0000-000000000001}"));
    ITypeLib* none = nullptr;
    EXPECT_EQ(LoadRegTypeLib(kLibid, 3, 0, 0, &none), TYPE_E_LIBNOTREGISTERED);
    // Nothing is left to remove a second time.
    EXPECT_EQ(unregisterIt(), TYPE_E_REGISTRYACCESS);
}

TEST_F(TypeLibRegistry, UnregisteringKeepsAnInterfaceThatAnotherLibraryRegistered) {
    ASSERT_EQ(registerIt(), S_OK);
    const std::u16string typeLib = std::u16string(kFormattedIOKey) + u"\\TypeLib";
    // Points the interface at another library's ID. Unregistering has to compare this value with
    // its own: FormattedIO now differs and stays, while MessageResource still names kLibid and
    // goes.
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, typeLib.c_str(), nullptr,
                        u"{00000000-0000-0000-0000-000000000002}"),
              ERROR_SUCCESS);
    ASSERT_EQ(unregisterIt(), S_OK);
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, kFormattedIOKey));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kMessageResourceKey));
}

TEST_F(TypeLibRegistry, UnregisteringOneLocaleKeepsTheOthers) {
    ASSERT_EQ(registerIt(), S_OK);
    // Locale keys are hexadecimal without leading zeros, so 0x0407 becomes "407". While this one
    // exists, removing locale 0 must take only the "0" branch and leave the version key above it.
    const std::u16string other = std::u16string(kVersionKey) + u"\\407\\win64";
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, other.c_str(), nullptr, u"/german.tlb"), ERROR_SUCCESS);
    ASSERT_EQ(unregisterIt(), S_OK);
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, other.c_str()));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, (std::u16string(kVersionKey) + u"\\0").c_str()));
}

TEST_F(TypeLibRegistry, BadArgumentsAreRefused) {
    EXPECT_EQ(RegisterTypeLib(nullptr, path_.c_str(), nullptr), E_INVALIDARG);
    EXPECT_EQ(RegisterTypeLib(lib_.get(), nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(LoadRegTypeLib(kLibid, 3, 0, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(QueryPathOfRegTypeLib(kLibid, 3, 0, 0, nullptr), E_INVALIDARG);
    // The refusals must come before anything is written, so the registry file still reads as
    // empty.
    EXPECT_TRUE(TemporaryRegistry::read(registry_.userFile()).empty());
}

TEST_F(TypeLibRegistry, LoadingWithRegistrationRegistersTheFullPath) {
    com_ptr<ITypeLib> lib;
    ASSERT_EQ(LoadTypeLibEx(path_.c_str(), REGKIND_REGISTER, lib.put()), S_OK);
    EXPECT_EQ(queryString(HKEY_CLASSES_ROOT, (std::u16string(kVersionKey) + u"\\0\\win64").c_str()),
              path_);
    com_ptr<ITypeLib> plain;
    // The load above has filled the fixture's registry, so checking that the next two loads write
    // nothing needs an empty one.
    TemporaryRegistry fresh;
    ASSERT_EQ(LoadTypeLibEx(path_.c_str(), REGKIND_NONE, plain.put()), S_OK);
    ASSERT_EQ(LoadTypeLib(path_.c_str(), plain.put()), S_OK);
    EXPECT_TRUE(TemporaryRegistry::read(fresh.userFile()).empty());
}

}  // namespace
}  // namespace qf::test
