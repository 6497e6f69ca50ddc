// String resources: the component's string table as compiled from
// resources/quillform.rc, and LoadStringA/LoadStringW over registered tables.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "quillform/module_resources.h"
#include "resources/resource_table.h"

namespace {

// The component's messages, with the help file name (117) and the source text
// (118), exactly as they must read.
const QF_STRING_RESOURCE kExpectedStrings[] = {
    {101, "The Binary Block provided is too large for the IEEE block format."},
    {103, "No binary block was found in the input stream."},
    {104,
     "The amount of data retrieved before the end of input was less than the specified "
     "size of the binary block."},
    {105, "The Binary Block could not be parsed."},
    {106, "The Safearray cannot be converted to the desired type."},
    {107, "IEEE binary blocks cannot be of the type provided in the array argument."},
    {108, "Expected VARIANT argument to be a single number, not an array."},
    {109, "The VARIANT argument could not be coerced to a valid numeric format."},
    {110, "The NumberType argument was not a recognized enumeration value."},
    {111, "The Array argument was multidimensional."},
    {112,
     "No valid COM I/O resource available, set the IO property to a valid COM I/O "
     "resource."},
    {113, "WriteList expected an array argument to write."},
    {115, "An attempt was made to send an END signal on an empty buffer."},
    {116,
     "The list separator character parameter must be a string containing a single "
     "character."},
    {117, "instrcom.chm"},
    {118, "Quillform"},
    {120, "The Buffer's size must be greater than zero."},
    {121, "Could not allocate the requested buffer size."},
    {123,
     "While attempting to convert element %1!d! of array to the desired data format, this "
     "error occurred: \"%2!s!\"."},
    {125,
     "Unexpected I/O termination or couldn't convert list item # %1!d! to "
     "long/integer/byte format"},
    {126,
     "Unexpected I/O termination or couldn't convert list item # %1!d! to floating point "
     "format"},
    {127, "Unexpected I/O termination or couldn't convert list item # %1!d! to string format."},
    {128, "Unexpected I/O data termination"},
    {129, "Couldn't interpret I/O data as single number."},
    {130, "Could not parse I/O data"},
    {2003, "Bad Array Argument"},
    {2004, "The system cannot allocate enough memory to complete the operation."},
    {2005, "Bad Pointer."},
    {2008, "The variant argument could not be coerced to the desired type."},
    {2009, "An internal error occurred.  Please contact your I/O vendor."},
};

// Any distinct non-null values serve as module handles for the registry.
HMODULE fakeModule(int n) {
    // The valid n run from 0 to 7, one for each byte of the array. Because the array is static, a
    // number gives the same address for the whole run, so tests that share a number share a
    // handle.
    static char anchors[8];
    return reinterpret_cast<HMODULE>(&anchors[n]);
}

// Registers a table for the test's lifetime.
class Registered {
  public:
    // Tests that use this class declare the array before the object, so the table is withdrawn
    // before its array goes out of scope.
    Registered(HMODULE module, const QF_STRING_RESOURCE* table, UINT count) : module_(module) {
        // A fatal assertion contains a return that a constructor may not have, so a refused
        // registration is recorded as a failure and the test carries on.
        EXPECT_TRUE(QfRegisterStringTable(module, table, count));
    }
    // Withdraws by handle, whichever table is registered under it by then, and also runs when an
    // ASSERT leaves the test early.
    ~Registered() { QfUnregisterStringTable(module_); }
    Registered(const Registered&) = delete;
    Registered& operator=(const Registered&) = delete;

  private:
    HMODULE module_;
};

TEST(StringTable, HoldsExactlyTheComponentsTexts) {
    // The loop indexes both arrays with one i, so a difference in length has to stop the test
    // before it reads past the shorter one. The entries must also come in the same order.
    ASSERT_EQ(kQuillformStringCount, std::size(kExpectedStrings));
    for (UINT i = 0; i < kQuillformStringCount; ++i) {
        EXPECT_EQ(kQuillformStrings[i].id, kExpectedStrings[i].id) << i;
        EXPECT_STREQ(kQuillformStrings[i].text, kExpectedStrings[i].text) << kExpectedStrings[i].id;
    }
}

TEST(StringTable, LoadsEveryTextThroughTheResourceLoader) {
    const Registered table(fakeModule(0), kQuillformStrings, kQuillformStringCount);
    for (const QF_STRING_RESOURCE& expected : kExpectedStrings) {
        char buffer[MAX_PATH];
        const int n = LoadStringA(fakeModule(0), expected.id, buffer, MAX_PATH);
        EXPECT_EQ(n, static_cast<int>(std::strlen(expected.text))) << expected.id;
        EXPECT_STREQ(buffer, expected.text);
    }
}

TEST(LoadString, LongTextIsCutToTheBufferLessItsNul) {
    const std::string longText(300, 'q');
    const QF_STRING_RESOURCE table[] = {{7, longText.c_str()}, {8, "abc"}};
    const Registered r(fakeModule(1), table, 2);
    char buffer[MAX_PATH];
    // MAX_PATH is 260, so 259 of the 300 characters are copied and the last place takes the NUL.
    EXPECT_EQ(LoadStringA(fakeModule(1), 7, buffer, MAX_PATH), MAX_PATH - 1);
    EXPECT_EQ(std::string(buffer), longText.substr(0, MAX_PATH - 1));
    // For "abc", a size of 3 leaves room for "ab" and the NUL, a size of 4 fits it whole, and a
    // size of 1 holds only the NUL, so the result is 0 although the string exists.
    EXPECT_EQ(LoadStringA(fakeModule(1), 8, buffer, 3), 2);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(LoadStringA(fakeModule(1), 8, buffer, 4), 3);
    EXPECT_EQ(LoadStringA(fakeModule(1), 8, buffer, 1), 0);
    EXPECT_STREQ(buffer, "");
}

TEST(LoadString, MissingStringsAndTables) {
    const QF_STRING_RESOURCE table[] = {{1, "one"}, {2, ""}};
    const Registered r(fakeModule(2), table, 2);
    // The non-empty start lets the first case show that a failed lookup empties the buffer.
    char buffer[16] = "untouched";
    struct Case {
        HMODULE module;
        UINT id;
        DWORD error;
    };
    const Case cases[] = {
        {fakeModule(2), 3, ERROR_RESOURCE_NAME_NOT_FOUND},
        {fakeModule(2), 2, ERROR_RESOURCE_NAME_NOT_FOUND},  // an empty string is no string
        {fakeModule(3), 1, ERROR_RESOURCE_TYPE_NOT_FOUND},  // no table registered
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(LoadStringA(c.module, c.id, buffer, sizeof buffer), 0) << c.id;
        EXPECT_EQ(GetLastError(), c.error) << c.id;
        EXPECT_STREQ(buffer, "");
    }
    SetLastError(0);
    // String 1 exists, so it is the null buffer that makes this call fail. A size of zero likewise
    // yields 0.
    EXPECT_EQ(LoadStringA(fakeModule(2), 1, nullptr, 16), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(LoadStringA(fakeModule(2), 1, buffer, 0), 0);
}

TEST(LoadString, UnregisteredTableIsGone) {
    const QF_STRING_RESOURCE table[] = {{1, "one"}};
    ASSERT_TRUE(QfRegisterStringTable(fakeModule(4), table, 1));
    char buffer[16];
    EXPECT_EQ(LoadStringA(fakeModule(4), 1, buffer, sizeof buffer), 3);
    QfUnregisterStringTable(fakeModule(4));
    SetLastError(0);
    EXPECT_EQ(LoadStringA(fakeModule(4), 1, buffer, sizeof buffer), 0);
    // The error tells a missing table from a missing string: a table that was still registered but
    // lacked the id would give ERROR_RESOURCE_NAME_NOT_FOUND.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

TEST(LoadString, RegisteringAgainReplacesTheTable) {
    const QF_STRING_RESOURCE first[] = {{1, "first"}};
    const QF_STRING_RESOURCE second[] = {{1, "second"}};
    const Registered r(fakeModule(5), first, 1);
    // The handle is registered again without being withdrawn first, and that must succeed. Since r
    // withdraws by handle, its destructor takes away this second table.
    ASSERT_TRUE(QfRegisterStringTable(fakeModule(5), second, 1));
    char buffer[16];
    EXPECT_EQ(LoadStringA(fakeModule(5), 1, buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "second");
}

TEST(LoadString, UnsortedTablesAreSearchedWhole) {
    // With the ids in the order 30, 10, 20, a binary search for 30 would look at 10, move right to
    // 20 and give up, so the lookup cannot rely on sorted ids.
    const QF_STRING_RESOURCE table[] = {{30, "thirty"}, {10, "ten"}, {20, "twenty"}};
    const Registered r(fakeModule(6), table, 3);
    char buffer[16];
    for (const auto& e : table) {
        EXPECT_EQ(LoadStringA(fakeModule(6), e.id, buffer, sizeof buffer),
                  static_cast<int>(std::strlen(e.text)));
        EXPECT_STREQ(buffer, e.text);
    }
}

TEST(LoadString, NullInstanceIsTheExecutable) {
    const QF_STRING_RESOURCE table[] = {{9, "from the executable"}};
    // Registration refuses a null module, so the table goes under the executable's real handle,
    // and LoadStringA has to map null to that same handle.
    const Registered r(GetModuleHandleA(nullptr), table, 1);
    char buffer[32];
    EXPECT_EQ(LoadStringA(nullptr, 9, buffer, sizeof buffer), 19);
    EXPECT_STREQ(buffer, "from the executable");
}

TEST(LoadString, WideTextGoesThroughTheAnsiCodePage) {
    // In code page 1252 the byte 0x80 is the euro sign and 0xE9 is e with an acute accent. Each
    // byte becomes one UTF-16 unit, so eight bytes give a result of 8. The space after \x80 also
    // ends the hex escape.
    const QF_STRING_RESOURCE table[] = {{1, "\x80 5 caf\xE9"}};
    const Registered r(fakeModule(7), table, 1);
    WCHAR buffer[16];
    EXPECT_EQ(LoadStringW(fakeModule(7), 1, buffer, 16), 8);
    EXPECT_EQ(std::u16string(buffer), u"\u20AC 5 caf\u00E9");
    // The size counts WCHARs, not bytes: 4 leaves room for three units and the NUL.
    EXPECT_EQ(LoadStringW(fakeModule(7), 1, buffer, 4), 3);
    EXPECT_EQ(std::u16string(buffer), u"\u20AC 5");
    SetLastError(0);
    EXPECT_EQ(LoadStringW(fakeModule(7), 2, buffer, 16), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    // The read-only pointer form is not provided.
    EXPECT_EQ(LoadStringW(fakeModule(7), 1, buffer, 0), 0);
}

TEST(QfRegisterStringTable, RefusesNullModuleOrTable) {
    const QF_STRING_RESOURCE table[] = {{1, "one"}};
    SetLastError(0);
    EXPECT_FALSE(QfRegisterStringTable(nullptr, table, 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(QfRegisterStringTable(fakeModule(0), nullptr, 1));
}

// Lookups race with other modules registering and withdrawing their tables:
// every lookup must still find its own table whole.
TEST(LoadString, LookupsAreSafeWhileOtherTablesComeAndGo) {
    // The readers use handle 0 and the writer only 1 to 7, so this table stays registered until
    // the threads have been joined.
    const Registered stable(fakeModule(0), kQuillformStrings, kQuillformStringCount);
    // This has the id the readers ask for but 24 characters instead of 60, so a lookup that picked
    // another module's table would be counted as wrong.
    const QF_STRING_RESOURCE other[] = {{2009, "not the component's text"}};
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            char buffer[MAX_PATH];
            for (int i = 0; i < 20000; ++i) {
                if (LoadStringA(fakeModule(0), 2009, buffer, MAX_PATH) != 60 ||
                    std::strcmp(buffer,
                                "An internal error occurred.  Please contact your I/O vendor."))
                    ++wrong;
            }
        });
    }
    std::thread writer([&] {
        while (!stop) {
            // All seven tables are added before the first is withdrawn, so the registry keeps
            // growing and shrinking. The stop flag is tested only between rounds, so the last
            // round also withdraws what it registered.
            for (int m = 1; m < 8; ++m) QfRegisterStringTable(fakeModule(m), other, 1);
            for (int m = 1; m < 8; ++m) QfUnregisterStringTable(fakeModule(m));
        }
    });
    // The readers are joined first, so the writer keeps changing the registry for as long as they
    // run. Joining the writer before stop is set would wait forever.
    for (auto& r : readers) r.join();
    stop = true;
    writer.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
