// DllRegisterServer and DllUnregisterServer of the built module, loaded as a
// client loads it, into a registry of the test's own; and the module's
// exports, which are exactly its four entry points.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "quillform/formattedio.h"
#include "quillform/holders.h"
#include "quillform/winreg.h"
#include "tests/platform/registry_helpers.h"
#include "tests/support/data_path.h"
#include "tests/support/module_help_file.h"
#include "tests/support/temporary_registry.h"

namespace {

using qf::test::keyExists;
using qf::test::queryString;
using qf::test::TemporaryRegistry;

using EntryPoint = HRESULT (*)();

// The module, loaded once for the program.
void* module() {
    static void* handle = dlopen(qf::test::modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle;
}

HRESULT call(const char* name) {
    const auto entry = reinterpret_cast<EntryPoint>(dlsym(module(), name));
    return entry ? entry() : E_NOTIMPL;
}

HRESULT registerServer() {
    return call("DllRegisterServer");
}
HRESULT unregisterServer() {
    return call("DllUnregisterServer");
}

std::u16string wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

constexpr const char* kClassKey = "CLSID\\{db8cbf1d-d6d3-11d4-aa51-00a024ee30bd}";

constexpr const char* kTypeLibKey = "TypeLib\\{6F1B5C2E-9A47-4D3B-8E21-5C07A93D61F4}";

std::string moduleDirectory() {
    const std::string path = qf::test::modulePath();
    return path.substr(0, path.find_last_of('/'));
}

// The user layer after registering, and nothing else: the class, its
// ProgIDs and the type library.
std::string registeredFile() {
    const std::string c = std::string("[HKEY_CLASSES_ROOT\\") + kClassKey;
    const std::string t = std::string("[HKEY_CLASSES_ROOT\\") + kTypeLibKey;
    return "Windows Registry Editor Version 5.00\n"
           "\n[HKEY_CLASSES_ROOT\\CLSID]\n"
           "\n" +
           c +
           "]\n@=\"Instrument COM I/O Quillform Class\"\n"
           "\n" +
           c + "\\InprocServer32]\n@=\"" + qf::test::modulePath() +
           "\"\n\"ThreadingModel\"=\"Both\"\n"
           "\n" +
           c +
           "\\ProgID]\n@=\"Instr.Quillform.1\"\n"
           "\n" +
           c +
           "\\Programmable]\n"
           "\n" +
           c +
           "\\VersionIndependentProgID]\n@=\"Instr.Quillform\"\n"
           "\n[HKEY_CLASSES_ROOT\\Instr.Quillform]\n@=\"488.2-Style Formatted I/O Class\"\n"
           "\n[HKEY_CLASSES_ROOT\\Instr.Quillform\\CLSID]\n@=\"{db8cbf1d-d6d3-11d4-aa51-"
           "00a024ee30bd}\"\n"
           "\n[HKEY_CLASSES_ROOT\\Instr.Quillform\\CurVer]\n@=\"Instr.Quillform.1\"\n"
           "\n[HKEY_CLASSES_ROOT\\Instr.Quillform.1]\n@=\"Instrument COM I/O Quillform Class\"\n"
           "\n[HKEY_CLASSES_ROOT\\Instr.Quillform.1\\CLSID]\n@=\"{db8cbf1d-d6d3-11d4-aa51-"
           "00a024ee30bd}\"\n"
           "\n[HKEY_CLASSES_ROOT\\TypeLib]\n"
           "\n" +
           t +
           "]\n"
           "\n" +
           t +
           "\\1.0]\n@=\"Instrument COM 488.2 Formatted I/O 1.0\"\n"
           "\n" +
           t +
           "\\1.0\\409]\n"
           "\n" +
           t + "\\1.0\\409\\win64]\n@=\"" + qf::test::modulePath() +
           "\"\n"
           "\n" +
           t +
           "\\1.0\\FLAGS]\n@=\"0\"\n"
           "\n" +
           t + "\\1.0\\HELPDIR]\n@=\"" + moduleDirectory() + "\"\n";
}

class Registration : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(module(), nullptr) << dlerror(); }
    TemporaryRegistry registry_;
};

struct Entry {
    std::string key;
    const char16_t* name;  // null: the default value
    std::string data;
};

TEST_F(Registration, WritesTheClassAndItsProgIds) {
    ASSERT_EQ(registerServer(), S_OK);
    const std::string c = kClassKey;
    const Entry entries[] = {
        {"Instr.Quillform.1", nullptr, "Instrument COM I/O Quillform Class"},
        {"Instr.Quillform.1\\CLSID", nullptr, "{db8cbf1d-d6d3-11d4-aa51-00a024ee30bd}"},
        {"Instr.Quillform", nullptr, "488.2-Style Formatted I/O Class"},
        {"Instr.Quillform\\CLSID", nullptr, "{db8cbf1d-d6d3-11d4-aa51-00a024ee30bd}"},
        {"Instr.Quillform\\CurVer", nullptr, "Instr.Quillform.1"},
        {c, nullptr, "Instrument COM I/O Quillform Class"},
        {c + "\\ProgID", nullptr, "Instr.Quillform.1"},
        {c + "\\VersionIndependentProgID", nullptr, "Instr.Quillform"},
        {c + "\\InprocServer32", nullptr, qf::test::modulePath()},
        {c + "\\InprocServer32", u"ThreadingModel", "Both"},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.key);
        EXPECT_EQ(queryString(HKEY_CLASSES_ROOT, wide(e.key).c_str(), e.name), wide(e.data));
    }
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, wide(c + "\\Programmable").c_str()));
    EXPECT_EQ(TemporaryRegistry::read(registry_.userFile()), registeredFile());
    EXPECT_TRUE(TemporaryRegistry::read(registry_.machineFile()).empty());
}

TEST_F(Registration, RegistersTheModulesTypeLibraryAndRemovesItAgain) {
    const GUID libid = {
        0x6F1B5C2E, 0x9A47, 0x4D3B, {0x8E, 0x21, 0x5C, 0x07, 0xA9, 0x3D, 0x61, 0xF4}};
    ASSERT_EQ(registerServer(), S_OK);
    qf::unique_bstr path;
    ASSERT_EQ(QueryPathOfRegTypeLib(libid, 1, 0, 1033, path.put()), S_OK);
    EXPECT_EQ(std::u16string(path.get(), path.length()), wide(qf::test::modulePath()));
    qf::com_ptr<ITypeLib> library;
    ASSERT_EQ(LoadRegTypeLib(libid, 1, 0, 1033, library.put()), S_OK);
    qf::com_ptr<ITypeInfo> coclass;
    EXPECT_EQ(library->GetTypeInfoOfGuid(CLSID_FmtdIOCls, coclass.put()), S_OK);

    ASSERT_EQ(unregisterServer(), S_OK);
    ITypeLib* none = nullptr;
    EXPECT_EQ(LoadRegTypeLib(libid, 1, 0, 1033, &none), TYPE_E_LIBNOTREGISTERED);
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, wide(kTypeLibKey).c_str()));
}

// A copy of the module in a folder whose name is not ASCII, loaded for one
// test and removed with its folder afterwards.
struct ModuleInNonAsciiFolder {
    ModuleInNonAsciiFolder() {
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(qf::test::modulePath(), file,
                                   std::filesystem::copy_options::overwrite_existing);
        handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~ModuleInNonAsciiFolder() {
        if (handle) dlclose(handle);
        std::filesystem::remove_all(folder);
    }
    void* symbol(const char* name) const { return handle ? dlsym(handle, name) : nullptr; }

    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("quillform-Pr\xC3\xBC"
                                          "fstand-\xCE\xBC-" +
                                          std::to_string(getpid()));
    const std::filesystem::path file = folder / "Quillform.so";
    void* handle = nullptr;
};

// A module in a folder whose name is not ASCII registers its type library
// under the path it really has: the file system's UTF-8 text, not its bytes
// read in the ANSI code page.
TEST_F(Registration, AModuleInAFolderWithANonAsciiNameRegistersItsTypeLibrary) {
    const ModuleInNonAsciiFolder other;
    ASSERT_NE(other.handle, nullptr) << dlerror();
    const auto entry = [&](const char* name) {
        const auto f = reinterpret_cast<EntryPoint>(other.symbol(name));
        return f ? f() : E_NOTIMPL;
    };
    const GUID libid = {
        0x6F1B5C2E, 0x9A47, 0x4D3B, {0x8E, 0x21, 0x5C, 0x07, 0xA9, 0x3D, 0x61, 0xF4}};
    EXPECT_EQ(entry("DllRegisterServer"), S_OK);
    qf::unique_bstr path;
    EXPECT_EQ(QueryPathOfRegTypeLib(libid, 1, 0, 1033, path.put()), S_OK);
    std::u16string registered = path ? std::u16string(path.get(), path.length()) : u"";
    // The folder's two non-ASCII characters, one UTF-16 unit each.
    EXPECT_NE(registered.find(u"Pr\u00FCfstand-\u03BC-"), std::u16string::npos);
    EXPECT_EQ(registered.size() >= 12 ? registered.substr(registered.size() - 12) : registered,
              u"Quillform.so");
    EXPECT_EQ(entry("DllUnregisterServer"), S_OK);
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, wide(kTypeLibKey).c_str()));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, wide(kClassKey).c_str()));
}

// Its error objects name the help file in that folder, by the folder's real
// name.
TEST(ModuleErrorSettings, AModuleInAFolderWithANonAsciiNameNamesItsHelpFileThere) {
    const ModuleInNonAsciiFolder other;
    ASSERT_NE(other.handle, nullptr) << dlerror();
    const auto getClassObject =
        reinterpret_cast<qf::test::GetClassObjectFn>(other.symbol("DllGetClassObject"));
    EXPECT_EQ(qf::test::HelpFileOfModule(getClassObject),
              (other.folder / "instrcom.chm").u16string());
}

TEST_F(Registration, RegisteringTwiceIsRegisteringOnce) {
    ASSERT_EQ(registerServer(), S_OK);
    ASSERT_EQ(registerServer(), S_OK);
    EXPECT_EQ(TemporaryRegistry::read(registry_.userFile()), registeredFile());
}

TEST_F(Registration, ReplacesAStaleClassKeyWithEverythingBelowIt) {
    const std::string c = std::string("[HKEY_CLASSES_ROOT\\") + kClassKey;
    TemporaryRegistry::write(
        registry_.userFile(),
        "Windows Registry Editor Version 5.00\n"
        "\n" +
            c +
            "]\n@=\"Old\"\n\"Stale\"=\"x\"\n"
            "\n" +
            c +
            "\\InprocServer32]\n@=\"/old/Quillform.so\"\n\"ThreadingModel\"=\"Apartment\"\n"
            "\n" +
            c +
            "\\Programmable\\Junk]\n"
            "\n" +
            c +
            "\\Stale\\Deeper]\n@=\"x\"\n"
            "\n[HKEY_CLASSES_ROOT\\Instr.Quillform\\CurVer]\n@=\"Instr.Quillform.0\"\n");
    ASSERT_EQ(registerServer(), S_OK);
    EXPECT_EQ(TemporaryRegistry::read(registry_.userFile()), registeredFile());
}

TEST_F(Registration, UnregisteringRemovesTheProgIdsAndTheClassAndLeavesClsid) {
    ASSERT_EQ(registerServer(), S_OK);
    ASSERT_EQ(
        qf::test::setString(HKEY_CLASSES_ROOT, u"CLSID\\{00000000-0000-0000-0000-000000000001}",
                            nullptr, u"another class"),
        ERROR_SUCCESS);
    ASSERT_EQ(unregisterServer(), S_OK);
    EXPECT_EQ(TemporaryRegistry::read(registry_.userFile()),
              "Windows Registry Editor Version 5.00\n"
              "\n[HKEY_CLASSES_ROOT\\CLSID]\n"
              "\n[HKEY_CLASSES_ROOT\\CLSID\\{00000000-0000-0000-0000-000000000001}]\n@=\"another "
              "class\"\n"
              "\n[HKEY_CLASSES_ROOT\\TypeLib]\n");

    ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{00000000-0000-0000-0000-000000000001}"),
              ERROR_SUCCESS);
    ASSERT_EQ(registerServer(), S_OK);
    ASSERT_EQ(unregisterServer(), S_OK);
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, u"CLSID"));
    EXPECT_TRUE(qf::test::subkeyNames(HKEY_CLASSES_ROOT, u"CLSID").empty());
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, u"Instr.Quillform"));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, u"Instr.Quillform.1"));
}

TEST_F(Registration, UnregisteringWhatIsNotRegisteredSucceedsAndWritesNothing) {
    EXPECT_EQ(unregisterServer(), S_OK);
    EXPECT_TRUE(TemporaryRegistry::read(registry_.userFile()).empty());
}

TEST_F(Registration, TheMachineLayerTakesTheEntriesWhenItIsChosen) {
    HKEY machine = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Classes", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &machine, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, machine), ERROR_SUCCESS);
    const HRESULT registered = registerServer();
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    RegCloseKey(machine);
    ASSERT_EQ(registered, S_OK);
    EXPECT_EQ(TemporaryRegistry::read(registry_.machineFile()), registeredFile());
    EXPECT_TRUE(TemporaryRegistry::read(registry_.userFile()).empty());
    EXPECT_EQ(queryString(HKEY_CLASSES_ROOT, u"Instr.Quillform\\CurVer"), u"Instr.Quillform.1");
}

TEST_F(Registration, ATornRegistryFileIsReportedAndKept) {
    const std::string torn =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\CLSID\\{db8";
    TemporaryRegistry::write(registry_.userFile(), torn);
    EXPECT_EQ(registerServer(), HRESULT_FROM_WIN32(ERROR_BADDB));
    EXPECT_EQ(unregisterServer(), HRESULT_FROM_WIN32(ERROR_BADDB));
    EXPECT_EQ(TemporaryRegistry::read(registry_.userFile()), torn);
}

// The names of the defined, visible symbols in a shared object's dynamic
// symbol table.
std::set<std::string> exportedNames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string image{std::istreambuf_iterator<char>(in), {}};
    std::set<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr)) return names;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) continue;
        const auto* symbols =
            reinterpret_cast<const Elf64_Sym*>(image.data() + sections[i].sh_offset);
        const char* strings = image.data() + sections[sections[i].sh_link].sh_offset;
        for (std::size_t k = 0; k < sections[i].sh_size / sizeof(Elf64_Sym); ++k) {
            const Elf64_Sym& s = symbols[k];
            const int binding = ELF64_ST_BIND(s.st_info);
            if (s.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK) ||
                ELF64_ST_VISIBILITY(s.st_other) != STV_DEFAULT)
                continue;
            names.insert(strings + s.st_name);
        }
    }
    return names;
}

TEST(ModuleExports, AreExactlyTheFourEntryPoints) {
    EXPECT_EQ(exportedNames(qf::test::modulePath()),
              (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                     "DllUnregisterServer"}));
}

}  // namespace
