// Binary resources: FindResourceA/FindResourceW, LoadResource, LockResource and
// SizeofResource over registered tables, and the component's own registration
// script as compiled from resources/quillform.rc.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "quillform/module_resources.h"
#include "tests/support/data_path.h"

namespace {

// No NUL ends this array, so sizeof gives 4, the size SizesAreTheTableSizes expects.
const BYTE kScript[] = {'H', 'K', 'C', 'R'};
const BYTE kData[] = {0, 1, 2, 0xFF};
// An array can't have zero elements, so the empty resource points at one byte and gets its size of
// 0 from the table. It still needs an address, because Lookup takes null data to mean "not found".
const BYTE kNothing[] = {0};

// The types are spelled both as words and as "#10", the text form of the integer type RT_RCDATA.
// Each ID occurs under one type only, so ID 7 under REGISTRY has to fail.
const QF_BINARY_RESOURCE kBinaries[] = {
    {"REGISTRY", 101, kScript, sizeof(kScript)},
    {"#10", 7, kData, sizeof(kData)},
    {"TYPELIB", 1, kNothing, 0},
};

// The address of the static serves as the handle: it is not null and is the same on each call, so
// registering, looking up and withdrawing all name one module.
HMODULE fakeModule() {
    static char anchor;
    return reinterpret_cast<HMODULE>(&anchor);
}

// The fake module's resources, registered for each test.
class BinaryResources : public ::testing::Test {
  protected:
    void SetUp() override {
        // The struct ends with SetUp, before a test looks anything up, so the tests need a
        // registration that does not depend on it; kBinaries is static and outlives them. The 3
        // must follow the number of entries in kBinaries.
        const QF_MODULE_RESOURCES resources{nullptr, 0, kBinaries, 3};
        ASSERT_TRUE(QfRegisterModuleResources(fakeModule(), &resources));
    }
    // Also runs after WithdrawnTablesAreNotFound, which has already withdrawn the tables, so a
    // second withdrawal has to be harmless.
    void TearDown() override { QfUnregisterModuleResources(fakeModule()); }
};

// One row of the lookup table. The data pointer picks the branch in the loop: null expects a
// failed lookup with this error, otherwise the error is not looked at.
struct Lookup {
    const char* what;
    LPCSTR name;
    LPCSTR type;
    const BYTE* data;  // null: not found
    DWORD error;
};

TEST_F(BinaryResources, FindsByIdOrNumberTextAndTypeInAnyCase) {
    // The error tells which part failed: ID 102 under REGISTRY has a known type and gives the name
    // error, while ID 101 under ICONS gives the type error although 101 exists elsewhere. Digits
    // after "#" are decimal, so "#0101" is 101.
    const Lookup cases[] = {
        {"integer ID", MAKEINTRESOURCEA(101), "REGISTRY", kScript, 0},
        {"#ID text", "#101", "REGISTRY", kScript, 0},
        {"#ID with leading zeros", "#0101", "REGISTRY", kScript, 0},
        {"type in lower case", MAKEINTRESOURCEA(101), "registry", kScript, 0},
        {"numbered type", MAKEINTRESOURCEA(7), RT_RCDATA, kData, 0},
        {"numbered type as text", MAKEINTRESOURCEA(7), "#10", kData, 0},
        {"empty resource", MAKEINTRESOURCEA(1), "TypeLib", kNothing, 0},
        {"another ID", MAKEINTRESOURCEA(102), "REGISTRY", nullptr, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"ID of another type", MAKEINTRESOURCEA(7), "REGISTRY", nullptr,
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"a name that is text", "SCRIPT", "REGISTRY", nullptr, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"#text that is no number", "#1x", "REGISTRY", nullptr, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"unknown type", MAKEINTRESOURCEA(101), "ICONS", nullptr, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"unknown numbered type", MAKEINTRESOURCEA(101), MAKEINTRESOURCEA(11), nullptr,
         ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const Lookup& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the code left by the previous row, which could otherwise satisfy the check below.
        SetLastError(0);
        const HRSRC found = FindResourceA(fakeModule(), c.name, c.type);
        if (!c.data) {
            EXPECT_EQ(found, nullptr);
            EXPECT_EQ(GetLastError(), c.error);
            continue;
        }
        ASSERT_NE(found, nullptr);
        // Compares addresses, not contents: the resource must be the registered array itself and
        // not a copy.
        EXPECT_EQ(LockResource(LoadResource(fakeModule(), found)), c.data);
    }
}

TEST_F(BinaryResources, WideNamesMatchAsNarrowOnes) {
    const HRSRC found = FindResourceW(fakeModule(), u"#101", u"Registry");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(LockResource(LoadResource(fakeModule(), found)), kScript);
    // Both calls name ID 7 of type 10, so the wide and the narrow search must arrive at the same
    // handle.
    EXPECT_EQ(FindResourceW(fakeModule(), MAKEINTRESOURCEW(7), u"#10"),
              FindResourceA(fakeModule(), MAKEINTRESOURCEA(7), RT_RCDATA));
    // Text outside ASCII names no resource here.
    EXPECT_EQ(FindResourceW(fakeModule(), MAKEINTRESOURCEW(101), u"REGISTR\u00dd"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

TEST_F(BinaryResources, SizesAreTheTableSizes) {
    EXPECT_EQ(SizeofResource(fakeModule(), FindResourceA(fakeModule(), "#101", "REGISTRY")), 4u);
    const HRSRC empty = FindResourceA(fakeModule(), "#1", "TYPELIB");
    EXPECT_EQ(SizeofResource(fakeModule(), empty), 0u);
    // A size of 0 is also the answer for a null handle, so the pointer is what tells an empty
    // resource from a missing one.
    EXPECT_NE(LockResource(LoadResource(fakeModule(), empty)), nullptr);
}

TEST_F(BinaryResources, RefusesMissingArgumentsAndHandles) {
    EXPECT_EQ(FindResourceA(fakeModule(), nullptr, "REGISTRY"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(FindResourceW(fakeModule(), MAKEINTRESOURCEW(101), nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(LoadResource(fakeModule(), nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(SizeofResource(fakeModule(), nullptr), 0u);
    EXPECT_EQ(LockResource(nullptr), nullptr);
}

TEST_F(BinaryResources, AModuleWithoutBinariesHasNone) {
    // A static of its own gives a handle different from fakeModule(), for which SetUp registered
    // nothing.
    static char other;
    const HMODULE module = reinterpret_cast<HMODULE>(&other);
    EXPECT_EQ(FindResourceA(module, "#101", "REGISTRY"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
    // With only strings registered the module is known, yet the error must stay "no data" and not
    // turn into an unknown type.
    const QF_STRING_RESOURCE strings[] = {{1, "one"}};
    ASSERT_TRUE(QfRegisterStringTable(module, strings, 1));
    EXPECT_EQ(FindResourceA(module, "#101", "REGISTRY"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
    // TearDown withdraws fakeModule() only, so this module has to be cleaned up here.
    QfUnregisterStringTable(module);
}

TEST_F(BinaryResources, WithdrawnTablesAreNotFound) {
    QfUnregisterModuleResources(fakeModule());
    EXPECT_EQ(FindResourceA(fakeModule(), "#101", "REGISTRY"), nullptr);
}

TEST(QfRegisterModuleResources, RefusesNullModuleTablesOrCounts) {
    // Each row has a count of 1 with a null table, once in the first pair of fields and once in
    // the second.
    const QF_MODULE_RESOURCES tablesMissing[] = {{nullptr, 1, nullptr, 0}, {nullptr, 0, nullptr, 1}};
    for (const QF_MODULE_RESOURCES& r : tablesMissing) {
        EXPECT_FALSE(QfRegisterModuleResources(fakeModule(), &r));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_FALSE(QfRegisterModuleResources(fakeModule(), nullptr));
    const QF_MODULE_RESOURCES none{nullptr, 0, nullptr, 0};
    EXPECT_FALSE(QfRegisterModuleResources(nullptr, &none));
}

// This program links the component, whose load-time attach registered the
// module's resources for the program itself: the script is the source file's
// bytes, unchanged.
TEST(ComponentResources, TheRegistrationScriptIsTheSourceFile) {
    const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(101), u"REGISTRY");
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    // Built with an explicit size, because resource bytes carry no terminating NUL.
    const std::string script(bytes, SizeofResource(nullptr, found));

    // Binary mode keeps line endings as they are on disk; a text-mode read could change them on
    // some platforms and break the byte comparison.
    std::ifstream source(qf::test::sourcePath("resources/quillform.rgs"), std::ios::binary);
    ASSERT_TRUE(source) << "resources/quillform.rgs";
    const std::string expected{std::istreambuf_iterator<char>(source), {}};
    EXPECT_EQ(script, expected);
}

}  // namespace
