// The Reg* functions: keys and values under HKEY_CLASSES_ROOT, its merged view
// of the user and machine layers, buffer sizes, handles and access rights.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "quillform/holders.h"
#include "tests/platform/registry_helpers.h"
#include "tests/support/temporary_registry.h"

namespace {

using qf::test::keyExists;
using qf::test::queryString;
using qf::test::setString;
using qf::test::subkeyNames;
using qf::test::TemporaryRegistry;

using Key = qf::unique_hkey;

// Sets up keys through the helpers or by writing a layer file directly, then checks what the Reg*
// functions return and, where it matters, what the files hold. The fixture gives each test its own
// TemporaryRegistry, so no test sees another's keys. HKEY_CLASSES_ROOT shows both layers together,
// while HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE show one each, which is how a test finds out
// where a write went. The last test does without the fixture's object and makes its own, because
// it changes the variables that choose the files.
class Registry : public ::testing::Test {
  protected:
    // It outlives the test body, so Key holders declared in a test close their handles while this
    // registry is still in place.
    TemporaryRegistry registry_;
};

// Leaves open just the arguments the tests vary. Access defaults to everything, so a test that
// expects a refusal has to get it from somewhere else, such as the parent handle's rights.
LSTATUS create(HKEY root, const char16_t* path, Key& key, DWORD* disposition = nullptr,
               REGSAM access = KEY_ALL_ACCESS) {
    return RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                           key.put(), disposition);
}

TEST_F(Registry, CreatesOpensAndReportsWhetherAKeyWasNew) {
    Key a, b, c;
    DWORD disposition = 0;
    // One call creates the missing parents A and A\B along with C.
    ASSERT_EQ(create(HKEY_CLASSES_ROOT, u"A\\B\\C", a, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    // The path differs only in case, so it must open the existing key and not make a second one.
    ASSERT_EQ(create(HKEY_CLASSES_ROOT, u"a\\b", b, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    // The path is relative to the handle on A\B, and the backslash at its end is ignored.
    EXPECT_EQ(RegOpenKeyExW(b.get(), u"c\\", 0, KEY_READ, c.put()), ERROR_SUCCESS);
    // Each level has its own section even without values, in the spelling of the call that created
    // it; opening a\b later did not change that.
    EXPECT_EQ(TemporaryRegistry::read(registry_.userFile()),
              "Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\A]\n\n"
              "[HKEY_CLASSES_ROOT\\A\\B]\n\n[HKEY_CLASSES_ROOT\\A\\B\\C]\n");
    Key missing;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"A\\X", 0, KEY_READ, missing.put()), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing.get(), nullptr);
}

TEST_F(Registry, QueriesReportTheSizeAlwaysAndTheBytesWhenTheyFit) {
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, u"K", u"V", u"abc"), ERROR_SUCCESS);
    Key key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"K", 0, KEY_READ, key.put()), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // A null buffer asks for type and size alone and counts as success, not as a buffer that is
    // too small.
    EXPECT_EQ(RegQueryValueExW(key.get(), u"V", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // Three characters and the NUL make four UTF-16 units, or 8 bytes.
    EXPECT_EQ(size, 8u);
    BYTE small[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    size = sizeof small;
    // The size goes in as the room available, 4, and comes out as the room needed, 8, so a caller
    // can allocate and ask again.
    EXPECT_EQ(RegQueryValueExW(key.get(), u"V", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);
    BYTE data[8];
    size = sizeof data;
    EXPECT_EQ(RegQueryValueExW(key.get(), u"v", nullptr, nullptr, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::vector<BYTE>(data, data + 8), qf::test::stringData(u"abc"));
    // A buffer without a size is refused, since the call could not know how much fits.
    EXPECT_EQ(RegQueryValueExW(key.get(), u"V", nullptr, nullptr, data, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExW(key.get(), u"W", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A null name means the default value, which was never set here, although the key has another
    // value.
    EXPECT_EQ(RegQueryValueExW(key.get(), nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, EnumeratesSubkeysAndValuesInNameOrder) {
    // Created out of order, and with mixed case so that a plain comparison of character codes
    // would give a different order: Z sorts before a there, while the expected lists put ant
    // before Zed.
    for (const char16_t* path : {u"R\\beta", u"R\\Alpha", u"R\\gamma"})
        ASSERT_EQ(setString(HKEY_CLASSES_ROOT, path, nullptr, u"x"), ERROR_SUCCESS);
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, u"R", u"Zed", u"1"), ERROR_SUCCESS);
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, u"R", u"ant", u"22"), ERROR_SUCCESS);
    EXPECT_EQ(subkeyNames(HKEY_CLASSES_ROOT, u"R"),
              (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));

    Key key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"R", 0, KEY_READ, key.put()), ERROR_SUCCESS);
    char16_t name[8];
    DWORD length = 5;  // "Alpha" and its NUL need 6
    EXPECT_EQ(RegEnumKeyExW(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    // The length is both input and output, so it is set to the buffer's full size again before the
    // next call.
    length = 8;
    // Three subkeys have the indices 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(RegEnumKeyExW(key.get(), 3, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);

    std::vector<std::u16string> values;
    for (DWORD i = 0;; ++i) {
        // The call replaces the length with that of the name it returns. Without this reset, the
        // second round would offer only the 3 characters of "ant" as room.
        length = 8;
        DWORD type = 0, size = 0;
        const LSTATUS status = RegEnumValueW(key.get(), i, name, &length, nullptr, &type, nullptr, &size);
        if (status == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        values.emplace_back(name, length);
    }
    EXPECT_EQ(values, (std::vector<std::u16string>{u"ant", u"Zed"}));

    DWORD subkeys = 0, longestSubkey = 0, count = 0, longestName = 0, longestData = 0;
    EXPECT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr,
                               &count, &longestName, &longestData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 3u);
    // Name lengths leave out the NUL: "Alpha" and "gamma" give 5, and the value names below give
    // 3.
    EXPECT_EQ(longestSubkey, 5u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(longestName, 3u);
    // Data is measured in bytes with its NUL, so "22" takes three units of two bytes, or 6.
    EXPECT_EQ(longestData, 6u);
}

TEST_F(Registry, DeletesKeysValuesAndTrees) {
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, u"T\\A\\B", u"v", u"x"), ERROR_SUCCESS);
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, u"T", u"v", u"x"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"T\\A"), ERROR_ACCESS_DENIED);  // has a subkey
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"T\\A\\B"), ERROR_SUCCESS);
    // Deleting the same key twice reports the second attempt, and the parent T\A is still there
    // after both.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"T\\A\\B"), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, u"T\\A"));

    Key t;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"T", 0, KEY_ALL_ACCESS, t.put()), ERROR_SUCCESS);
    // The value was set as "v", so deletion ignores case as well.
    EXPECT_EQ(RegDeleteValueW(t.get(), u"V"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(t.get(), u"V"), ERROR_FILE_NOT_FOUND);

    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, u"T\\A\\B\\C", u"v", u"x"), ERROR_SUCCESS);
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, u"T", u"w", u"x"), ERROR_SUCCESS);
    // Without a subkey, the tree below the key goes and the key stays.
    EXPECT_EQ(RegDeleteTreeW(t.get(), nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, u"T"));
    EXPECT_TRUE(subkeyNames(HKEY_CLASSES_ROOT, u"T").empty());
    // The key stays but loses its own values too, not just its subkeys.
    EXPECT_EQ(qf::test::queryValue(HKEY_CLASSES_ROOT, u"T", u"w").status, ERROR_FILE_NOT_FOUND);
    // With a name given, the named key goes together with its tree, unlike the call with a null
    // name above.
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"T"), ERROR_SUCCESS);
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, u"T"));
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"T"), ERROR_FILE_NOT_FOUND);
    // The open handle now names a deleted key.
    DWORD size = 0;
    // The handle itself is still open, so the answer is neither an invalid handle nor a missing
    // value.
    EXPECT_EQ(RegQueryValueExW(t.get(), nullptr, nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    // Writing through the old handle must not bring the deleted key back.
    EXPECT_EQ(RegSetValueExW(t.get(), nullptr, 0, REG_BINARY, nullptr, 0), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u""), ERROR_ACCESS_DENIED);  // the root itself
}

TEST_F(Registry, TheUsersEntriesWinOverTheMachines) {
    TemporaryRegistry::write(registry_.machineFile(),
                             "Windows Registry Editor Version 5.00\n"
                             "[HKEY_CLASSES_ROOT\\Shared]\n@=\"machine\"\n\"OnlyMachine\"=\"m\"\n"
                             "[HKEY_CLASSES_ROOT\\Shared\\FromMachine]\n"
                             "[HKEY_CLASSES_ROOT\\MachineOnly]\n@=\"m\"\n");
    // The user's file spells the key in lower case, which must still match the machine's Shared.
    TemporaryRegistry::write(registry_.userFile(),
                             "Windows Registry Editor Version 5.00\n"
                             "[HKEY_CLASSES_ROOT\\shared]\n@=\"user\"\n"
                             "[HKEY_CLASSES_ROOT\\shared\\FromUser]\n");
    EXPECT_EQ(queryString(HKEY_CLASSES_ROOT, u"Shared"), u"user");
    // Layers are merged value by value: the user's section for the key does not hide machine
    // values it lacks.
    EXPECT_EQ(queryString(HKEY_CLASSES_ROOT, u"Shared", u"OnlyMachine"), u"m");
    EXPECT_EQ(queryString(HKEY_CLASSES_ROOT, u"MachineOnly"), u"m");
    EXPECT_EQ(subkeyNames(HKEY_CLASSES_ROOT, u"Shared"),
              (std::vector<std::u16string>{u"FromMachine", u"FromUser"}));
    // A key present in both layers is listed once, with the user's spelling.
    EXPECT_EQ(subkeyNames(HKEY_CLASSES_ROOT, u""),
              (std::vector<std::u16string>{u"MachineOnly", u"shared"}));
    // Each layer alone.
    EXPECT_EQ(queryString(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Shared"), u"machine");
    EXPECT_EQ(queryString(HKEY_CURRENT_USER, u"SOFTWARE\\classes\\Shared"), u"user");
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, u"Software\\Classes\\MachineOnly"));

    // Writing a key the view shows from the machine puts it in the user layer.
    const std::string machineBefore = TemporaryRegistry::read(registry_.machineFile());
    // The machine layer has this key and the user layer does not, so the write has to create it
    // there and leave the machine's file as it was.
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, u"MachineOnly", u"Added", u"u"), ERROR_SUCCESS);
    EXPECT_EQ(TemporaryRegistry::read(registry_.machineFile()), machineBefore);
    EXPECT_EQ(queryString(HKEY_CURRENT_USER, u"Software\\Classes\\MachineOnly", u"Added"), u"u");
    // The user's new copy of the key has no default value, so the machine's still shows through.
    EXPECT_EQ(queryString(HKEY_CLASSES_ROOT, u"MachineOnly"), u"m");
    // Deleting through the merged view deletes from the user layer only.
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"MachineOnly"), ERROR_SUCCESS);
    // With the user's copy gone, the machine's entry is visible again, so a key can still exist
    // after a successful delete.
    EXPECT_EQ(queryString(HKEY_CLASSES_ROOT, u"MachineOnly"), u"m");
    EXPECT_EQ(TemporaryRegistry::read(registry_.machineFile()), machineBefore);
}

TEST_F(Registry, OverridingTheClassesRootSendsEverythingToTheMachineLayer) {
    // Written before the override, so the test can see the key disappear while the override is on
    // and return afterwards.
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, u"UserKey", nullptr, u"u"), ERROR_SUCCESS);
    Key machine;
    DWORD disposition = 0;
    ASSERT_EQ(create(HKEY_LOCAL_MACHINE, u"Software\\Classes", machine, &disposition), ERROR_SUCCESS);
    // A layer's root counts as existing even though its file has not been made yet.
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    // Opening a layer's root writes nothing, not even the lock file.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(registry_.machineFile()).parent_path()));
    ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, machine.get()), ERROR_SUCCESS);
    EXPECT_EQ(setString(HKEY_CLASSES_ROOT, u"MachineKey", nullptr, u"m"), ERROR_SUCCESS);
    // While the override is on, the user layer is not part of the view at all, not even for
    // reading.
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, u"UserKey"));
    // A null key ends the override and restores the merged view, which the last checks depend on.
    ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr), ERROR_SUCCESS);

    EXPECT_EQ(queryString(HKEY_LOCAL_MACHINE, u"Software\\Classes\\MachineKey"), u"m");
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, u"Software\\Classes\\MachineKey"));
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, u"UserKey"));
    // HKEY_CURRENT_USER cannot be overridden, and even the call that would end an override is
    // refused for it.
    EXPECT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, nullptr), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, OnlyTheClassesFoldersExistBelowTheUserAndTheMachine) {
    Key key;
    // Software is not a key of its own, although paths through it to Classes work.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, key.put()), ERROR_FILE_NOT_FOUND);
    // Outside Software\Classes there is no layer to hold a key, so creating one is denied.
    EXPECT_EQ(create(HKEY_LOCAL_MACHINE, u"System\\Other", key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(create(HKEY_CURRENT_USER, u"Software\\Classes\\New", key), ERROR_SUCCESS);
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, u"New"));
}

TEST_F(Registry, AKeyOpenedForReadingCannotBeWritten) {
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, u"K", nullptr, u"x"), ERROR_SUCCESS);
    Key reading, sub;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"K", 0, KEY_READ, reading.put()), ERROR_SUCCESS);
    const BYTE data[] = {1};
    // The rights belong to the handle, not the key: another handle on the same key writes this
    // value further down.
    EXPECT_EQ(RegSetValueExW(reading.get(), u"v", 0, REG_BINARY, data, 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(reading.get(), nullptr), ERROR_ACCESS_DENIED);
    // The access asked for the new subkey does not help, because the parent handle was opened for
    // reading.
    EXPECT_EQ(create(reading.get(), u"Sub", sub), ERROR_ACCESS_DENIED);
    Key writing;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"K", 0, KEY_SET_VALUE, writing.put()), ERROR_SUCCESS);
    DWORD size = 0;
    // KEY_SET_VALUE does not include the right to query, so reading through this handle is denied
    // even though writing works.
    EXPECT_EQ(RegQueryValueExW(writing.get(), nullptr, nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetValueExW(writing.get(), u"v", 0, REG_BINARY, data, 1), ERROR_SUCCESS);
}

TEST_F(Registry, ClosedOrMadeUpHandlesAreRefused) {
    // A plain HKEY is used because a holder would close the handle once more at the end of the
    // test.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, nullptr, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    int somewhere = 0;
    // The address of an int is a usable pointer but not a key, so the call must refuse it and not
    // treat what it points to as one.
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(&somewhere)), ERROR_INVALID_HANDLE);
    // Predefined roots are never opened by the caller, and closing one simply succeeds.
    EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
    // The missing output pointer is reported ahead of the missing key x.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"x", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, RewritingTheSameValueLeavesTheFileAlone) {
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, u"K", nullptr, u"x"), ERROR_SUCCESS);
    // Another file put in its place survives a write that changes nothing.
    const std::string byHand = "Windows Registry Editor Version 5.00\n; kept\n[HKEY_CLASSES_ROOT\\K]\n@=\"x\"\n";
    // The comment line tells the two cases apart: the writer's own format has none, so a rewrite
    // would lose it.
    TemporaryRegistry::write(registry_.userFile(), byHand);
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, u"K", nullptr, u"x"), ERROR_SUCCESS);
    EXPECT_EQ(TemporaryRegistry::read(registry_.userFile()), byHand);
}

TEST_F(Registry, TheLayerFilesAreThoseTheEnvironmentNames) {
    char path[4096];
    // When the path fits, the result is its length without the NUL.
    EXPECT_EQ(QfGetRegistryFileA(HKEY_CURRENT_USER, path, sizeof path), registry_.userFile().size());
    EXPECT_EQ(path, registry_.userFile());
    EXPECT_EQ(QfGetRegistryFileA(HKEY_LOCAL_MACHINE, path, sizeof path), registry_.machineFile().size());
    EXPECT_EQ(path, registry_.machineFile());
    // When the buffer is too small, the result is the size needed with the NUL, one more than the
    // path's length. A result larger than the buffer thus signals failure.
    EXPECT_EQ(QfGetRegistryFileA(HKEY_LOCAL_MACHINE, path, 3), registry_.machineFile().size() + 1);
    // The merged root comes from two files, so there is no single path to return.
    EXPECT_EQ(QfGetRegistryFileA(HKEY_CLASSES_ROOT, path, sizeof path), 0u);
}

TEST_F(Registry, ThreadsWritingAtOnceLoseNothing) {
    constexpr int kThreads = 4;
    constexpr int kKeys = 12;
    std::vector<std::thread> threads;
    // Failures are counted here and checked after the join, which keeps the test's assertions on
    // the main thread.
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, since the loop variable changes while the
        // threads run.
        threads.emplace_back([t, &failures] {
            for (int k = 0; k < kKeys; ++k) {
                // Each thread writes 12 keys under its own parent, 48 in all, so an update lost
                // between threads shows as a parent with fewer than 12 subkeys.
                const std::string path = "Thread" + std::to_string(t) + "\\Key" + std::to_string(k);
                const std::u16string wide(path.begin(), path.end());
                if (setString(HKEY_CLASSES_ROOT, wide.c_str(), nullptr, wide) != ERROR_SUCCESS) ++failures;
            }
        });
    }
    // Joining comes first because the threads use the counter by reference and the keys can be
    // counted only when the writing is over.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    // The thread's digit is made by adding to '0', which works for numbers below 10.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(subkeyNames(HKEY_CLASSES_ROOT, (u"Thread" + std::u16string(1, char16_t(u'0' + t))).c_str()).size(),
                  static_cast<std::size_t>(kKeys));
}

TEST(RegistryFiles, TheDefaultsFollowTheHomeAndConfigDirectories) {
    TemporaryRegistry registry;  // restores the variables afterwards
    unsetenv("QUILLFORM_REGISTRY");
    const char* home = std::getenv("HOME");
    // The text is copied because a later setenv may invalidate the pointer that getenv returned.
    const std::string savedHome = home ? home : "";
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const std::string savedXdg = xdg ? xdg : "";
    char path[4096];

    setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    QfGetRegistryFileA(HKEY_CURRENT_USER, path, sizeof path);
    EXPECT_STREQ(path, "/somewhere/config/quillform/registry.reg");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
    // With the relative directory ignored, the path falls back to .config below HOME.
    setenv("HOME", "/home/someone", 1);
    QfGetRegistryFileA(HKEY_CURRENT_USER, path, sizeof path);
    EXPECT_STREQ(path, "/home/someone/.config/quillform/registry.reg");

    unsetenv("QUILLFORM_MACHINE_REGISTRY");
    QfGetRegistryFileA(HKEY_LOCAL_MACHINE, path, sizeof path);
    // Only the end is compared, so a prefix in front of /etc is accepted.
    EXPECT_TRUE(std::string(path).ends_with("/etc/quillform/registry.reg")) << path;

    setenv("HOME", savedHome.c_str(), 1);
    // The pointer is tested for null only and not read again. An unset variable has to be removed,
    // because setting it to an empty string would not be the same state.
    if (xdg)
        setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
