// The registry's files: every value form written and read back, escaping in
// names and data, what people and other tools may write, files that cannot be
// read (refused with their line, never replaced), and many processes changing
// one file at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/registry_helpers.h"
#include "tests/support/temporary_registry.h"

namespace {

using qf::test::Bytes;
using qf::test::queryValue;
using qf::test::setValue;
using qf::test::stringData;
using qf::test::TemporaryRegistry;

// Checks the layer files in both directions: values set through the Reg* functions must produce
// exact text, and text placed in a file by hand must come back as the expected values or be
// refused. Two tables, one of value forms and one of unreadable files, each feed a loop that takes
// a fresh TemporaryRegistry per row, so a row's file holds nothing from the row before. The last
// part starts further copies of this program, which do their writing during static initialization
// and leave before main, while the parent keeps reading the file they share.
struct ValueForm {
    const char* what;
    DWORD type;
    // Raw bytes in little-endian order, so {0x2A, 0x00, 0x00, 0x80} is the number 0x8000002a.
    Bytes data;
    const char* line;  // as the file holds it
};

TEST(RegistryFile, EveryValueFormIsWrittenAsTheExportFormatAndReadBackExactly) {
    // REG_SZ takes the quoted form when quoted text can give back the same bytes. A line break, an
    // inner or missing NUL, an odd byte count or a lone surrogate turns it into hex(1). In the
    // same way dword: needs exactly four bytes, and two bytes become hex(4):01,02. REG_BINARY is
    // plain hex:, while the other hex rows carry their type number in hexadecimal, so REG_QWORD,
    // which is 11, appears as b.
    const ValueForm forms[] = {
        {"string", REG_SZ, stringData(u"Both"), "\"V\"=\"Both\""},
        {"empty string", REG_SZ, stringData(u""), "\"V\"=\"\""},
        {"backslash and quote", REG_SZ, stringData(u"C:\\a \"b\""), "\"V\"=\"C:\\\\a \\\"b\\\"\""},
        {"text outside ASCII", REG_SZ, stringData(u"\u00b5s \u20ac \U0001F600"),
         "\"V\"=\"\xC2\xB5s \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"string with a line break", REG_SZ, stringData(u"a\nb"), "\"V\"=hex(1):61,00,0a,00,62,00,00,00"},
        {"string with a NUL inside", REG_SZ, stringData(std::u16string(u"a\0b", 3)),
         "\"V\"=hex(1):61,00,00,00,62,00,00,00"},
        {"string without its NUL", REG_SZ, {0x61, 0x00}, "\"V\"=hex(1):61,00"},
        {"string of odd length", REG_SZ, {0x61, 0x00, 0x00}, "\"V\"=hex(1):61,00,00"},
        {"lone surrogate", REG_SZ, {0x00, 0xD8, 0x00, 0x00}, "\"V\"=hex(1):00,d8,00,00"},
        {"dword", REG_DWORD, {0x2A, 0x00, 0x00, 0x80}, "\"V\"=dword:8000002a"},
        {"dword of the wrong size", REG_DWORD, {1, 2}, "\"V\"=hex(4):01,02"},
        {"binary", REG_BINARY, {0x00, 0xFF, 0x10}, "\"V\"=hex:00,ff,10"},
        {"empty binary", REG_BINARY, {}, "\"V\"=hex:"},
        {"expandable string", REG_EXPAND_SZ, stringData(u"%A%"), "\"V\"=hex(2):25,00,41,00,25,00,00,00"},
        {"multi-string", REG_MULTI_SZ, {0x61, 0, 0, 0, 0, 0}, "\"V\"=hex(7):61,00,00,00,00,00"},
        {"qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, "\"V\"=hex(b):01,00,00,00,00,00,00,00"},
        {"none", REG_NONE, {}, "\"V\"=hex(0):"},
        {"a type of its own", 0x12345, {7}, "\"V\"=hex(12345):07"},
    };
    for (const ValueForm& form : forms) {
        SCOPED_TRACE(form.what);
        // A fresh registry per row leaves one key with one value in the file, which lets the whole
        // text be compared.
        TemporaryRegistry registry;
        ASSERT_EQ(setValue(HKEY_CLASSES_ROOT, u"Forms", u"V", form.type, form.data), ERROR_SUCCESS);
        const std::string text = TemporaryRegistry::read(registry.userFile());
        EXPECT_EQ(text, "Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\Forms]\n" +
                            std::string(form.line) + "\n");
        // Read back from the file as written, and from the same text written
        // by hand into another registry.
        const auto check = [&] {
            const auto v = queryValue(HKEY_CLASSES_ROOT, u"Forms", u"V");
            // A failed ASSERT returns from this lambda only, so the two comparisons below are
            // skipped and the loop goes on with the next step.
            ASSERT_EQ(v.status, ERROR_SUCCESS);
            EXPECT_EQ(v.type, form.type);
            EXPECT_EQ(v.data, form.data);
        };
        check();
        // This registry takes over while the outer one still exists, so the second check reads a
        // file that no Reg* call has written.
        TemporaryRegistry other;
        TemporaryRegistry::write(other.userFile(), text);
        check();
    }
}

TEST(RegistryFile, NamesOfKeysAndValuesAreEscapedAndKeepTheirSpelling) {
    TemporaryRegistry registry;
    // The subkey is created before anything is set on its parent, yet the parent's section must
    // come first in the file.
    ASSERT_EQ(qf::test::setString(HKEY_CLASSES_ROOT, u"Odd]Key\\With \"quotes\" ", u"a\\b\"c=@", u"x"),
              ERROR_SUCCESS);
    ASSERT_EQ(qf::test::setString(HKEY_CLASSES_ROOT, u"Odd]Key", u"@", u"not the default"),
              ERROR_SUCCESS);
    ASSERT_EQ(qf::test::setString(HKEY_CLASSES_ROOT, u"Odd]Key", nullptr, u"the default"),
              ERROR_SUCCESS);
    // Key names stand unescaped between the brackets, so the ] inside Odd]Key does not end the
    // section. Value names are escaped like strings. The default value is a bare @, while a value
    // really named @ is quoted, which keeps the two apart.
    EXPECT_EQ(TemporaryRegistry::read(registry.userFile()),
              "Windows Registry Editor Version 5.00\n"
              "\n[HKEY_CLASSES_ROOT\\Odd]Key]\n"
              "@=\"the default\"\n"
              "\"@\"=\"not the default\"\n"
              "\n[HKEY_CLASSES_ROOT\\Odd]Key\\With \"quotes\" ]\n"
              "\"a\\\\b\\\"c=@\"=\"x\"\n");
    // Lookup ignores case in key and value names, but the trailing space is part of the key's name
    // and has to be given.
    EXPECT_EQ(qf::test::queryString(HKEY_CLASSES_ROOT, u"odd]key\\WITH \"QUOTES\" ", u"A\\B\"C=@"), u"x");
    EXPECT_EQ(qf::test::queryString(HKEY_CLASSES_ROOT, u"Odd]Key", u"@"), u"not the default");
    // Enumeration returns the spelling used at creation, not the one used in this lookup.
    EXPECT_EQ(qf::test::subkeyNames(HKEY_CLASSES_ROOT, u"ODD]KEY"),
              std::vector<std::u16string>{u"With \"quotes\" "});
}

TEST(RegistryFile, NamesThatNoLineCouldHoldAreRefused) {
    TemporaryRegistry registry;
    HKEY key = nullptr;
    // Each section stands on one line, so a line break in a key name would split it and leave a
    // file that no longer parses.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"a\nb", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(qf::test::setString(HKEY_CLASSES_ROOT, u"k", u"a\rb", u"x"), ERROR_INVALID_PARAMETER);
    // Two backslashes in a row enclose an empty key name, which the reader refuses in a file as
    // well (see "empty key name" in kBadFiles).
    EXPECT_EQ(qf::test::setString(HKEY_CLASSES_ROOT, u"k\\\\double", nullptr, u"x"),
              ERROR_INVALID_PARAMETER);
}

TEST(RegistryFile, KeyNamesAreLimitedTo255CharactersWhateverTheirUtf8Length) {
    TemporaryRegistry registry;
    // Two UTF-8 bytes each: 510 bytes in the file, 255 characters in the name.
    const std::u16string longest(255, u'\u00E9');
    // The limit applies to one part of the path: with "k\" in front, the accepted path is 257
    // characters long. One more character in the name makes 256 and is refused.
    for (const auto& [name, expected] : {std::pair{longest, ERROR_SUCCESS},
                                         std::pair{longest + u'\u00E9', ERROR_INVALID_PARAMETER}}) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (u"k\\" + name).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  expected)
            << name.size();
        if (key) RegCloseKey(key);
    }
}

TEST(RegistryFile, ReadsWhatOtherToolsWrite) {
    TemporaryRegistry registry;
    // The text has a byte order mark, CRLF line ends, a comment, a hex list continued after a
    // backslash, and spaces around names and data. A has its section after that of its subkey, and
    // A\B has two sections.
    TemporaryRegistry::write(registry.userFile(),
                             "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
                             "\r\n"
                             "; a comment\r\n"
                             "[HKEY_CLASSES_ROOT\\A\\B]\r\n"
                             "@=\"default\"\r\n"
                             "\"Long\"=hex:01,02,\\\r\n"
                             "  03,04\r\n"
                             "\"Short\"=dword:2a\r\n"
                             "  \"Spaced\" = \"yes\"  \r\n"
                             "[HKEY_CLASSES_ROOT\\A]\r\n"
                             "[HKEY_CLASSES_ROOT\\A\\B]\r\n"
                             "\"Later\"=\"merged\"\r\n");
    EXPECT_EQ(qf::test::queryString(HKEY_CLASSES_ROOT, u"A\\B"), u"default");
    EXPECT_EQ(queryValue(HKEY_CLASSES_ROOT, u"A\\B", u"Long").data, (Bytes{1, 2, 3, 4}));
    // Fewer than eight digits are filled up with leading zeros, so 2a is 0x0000002A and its low
    // byte comes first.
    EXPECT_EQ(queryValue(HKEY_CLASSES_ROOT, u"A\\B", u"Short").data, (Bytes{0x2A, 0, 0, 0}));
    EXPECT_EQ(qf::test::queryString(HKEY_CLASSES_ROOT, u"A\\B", u"Spaced"), u"yes");
    // The second [A\B] section adds to the first one; the values read above come from the first
    // and are still there.
    EXPECT_EQ(qf::test::queryString(HKEY_CLASSES_ROOT, u"A\\B", u"Later"), u"merged");
}

struct BadFile {
    const char* what;
    const char* text;
    // Counted from 1, this is the physical line the problem must be reported at.
    int line;
};

// An empty file is refused for lack of a header, unlike a missing file, which counts as an empty
// layer. Sections and values that ask for a deletion are refused too. In a continued hex list the
// line number follows the text: a bad digit on the second line gives 4, while a list whose
// continuation never comes gives 3. In the "not UTF-8" row, C3 announces a two-byte character and
// 28 cannot be its second byte.
const BadFile kBadFiles[] = {
    {"no header", "[HKEY_CLASSES_ROOT\\A]\n", 1},
    {"another header", "REGEDIT4\n", 1},
    {"empty file", "", 1},
    {"value before any key", "Windows Registry Editor Version 5.00\n\"a\"=\"b\"\n", 2},
    {"section not closed", "Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A\n", 2},
    {"key of another root", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n", 2},
    {"root name run on", "Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOTS\\A]\n", 2},
    {"deleting section", "Windows Registry Editor Version 5.00\n[-HKEY_CLASSES_ROOT\\A]\n", 2},
    {"empty key name", "Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A\\\\B]\n", 2},
    {"deleting value", "Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A]\n\"a\"=-\n", 3},
    {"unknown escape", "Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A]\n@=\"a\\n\"\n", 3},
    {"torn string", "Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A]\n@=\"abc", 3},
    {"text after string", "Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A]\n@=\"a\"b\n", 3},
    {"no '='", "Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A]\n\"a\" \"b\"\n", 3},
    {"no data", "Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A]\n@=\n", 3},
    {"unknown data", "Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A]\n@=word:1\n", 3},
    {"long dword", "Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A]\n@=dword:123456789\n", 3},
    {"bad hex digit", "Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A]\n@=hex:0g\n", 3},
    {"hex one digit", "Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A]\n@=hex:1,02\n", 3},
    {"hex ends in comma", "Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A]\n@=hex:01,\n", 3},
    {"hex torn mid-list", "Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A]\n@=hex:01,\\\n", 3},
    {"bad hex type", "Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A]\n@=hex(z):01\n", 3},
    {"hex type not closed", "Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A]\n@=hex(1", 3},
    {"not UTF-8", "Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A]\n@=\"\xC3\x28\"\n", 3},
    {"second line torn",
     "Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A]\n@=hex:01,\\\n  02,0\n", 4},
};

TEST(RegistryFile, AFileThatCannotBeReadIsRefusedWithItsLineAndNeverReplaced) {
    for (const BadFile& bad : kBadFiles) {
        SCOPED_TRACE(bad.what);
        TemporaryRegistry registry;
        TemporaryRegistry::write(registry.userFile(), bad.text);
        HKEY key = nullptr;
        // The status must be ERROR_BADDB even in rows whose text has no key A, because a file that
        // does not parse cannot show that a key is missing.
        EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"A", 0, KEY_READ, &key), ERROR_BADDB);
        // The comparison covers the path and line only, which leaves the wording after them free
        // to change. It has to come before the next Reg* call, since each call can change the
        // reported problem.
        const std::string where = registry.userFile() + ":" + std::to_string(bad.line) + ": ";
        EXPECT_EQ(std::string(QfRegistryProblem()).substr(0, where.size()), where) << QfRegistryProblem();

        // A write has to keep what the file already holds. If it went on after a failed read, it
        // would replace the user's entries with the new key alone, so it must stop and leave the
        // text byte for byte.
        EXPECT_EQ(qf::test::setString(HKEY_CLASSES_ROOT, u"A", nullptr, u"new"), ERROR_BADDB);
        EXPECT_EQ(TemporaryRegistry::read(registry.userFile()), bad.text);
        EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"A"), ERROR_BADDB);
        EXPECT_EQ(TemporaryRegistry::read(registry.userFile()), bad.text);
    }
}

TEST(RegistryFile, ABadMachineLayerIsReportedByName) {
    TemporaryRegistry registry;
    TemporaryRegistry::write(registry.machineFile(), "Windows Registry Editor Version 5.00\n@=\"x\"\n");
    // The merged root needs both layers, so a bad machine file fails the query even though no user
    // file was written.
    EXPECT_EQ(qf::test::queryValue(HKEY_CLASSES_ROOT, u"A", nullptr).status, ERROR_BADDB);
    EXPECT_EQ(std::string(QfRegistryProblem()), registry.machineFile() +
                                                   ":2: a value before the first [key] section");
    // A later call that succeeds leaves no problem behind.
    EXPECT_EQ(qf::test::queryValue(HKEY_CURRENT_USER, u"Software\\Classes", nullptr).status,
              ERROR_FILE_NOT_FOUND);
    // Not finding a value is an ordinary answer and no problem with a file, so the text is empty
    // again.
    EXPECT_STREQ(QfRegistryProblem(), "");
}

TEST(RegistryFile, AMissingFileIsAnEmptyLayerAndTheFirstWriteMakesItsDirectories) {
    TemporaryRegistry registry;
    EXPECT_FALSE(qf::test::keyExists(HKEY_CLASSES_ROOT, u"A"));
    // The root itself exists even when neither layer has a file, while a key below it does not.
    EXPECT_TRUE(qf::test::keyExists(HKEY_CLASSES_ROOT, u""));
    ASSERT_EQ(qf::test::setString(HKEY_CLASSES_ROOT, u"A", nullptr, u"x"), ERROR_SUCCESS);
    EXPECT_FALSE(TemporaryRegistry::read(registry.userFile()).empty());
    // The write through the merged root went to the user layer and put nothing in the machine
    // file.
    EXPECT_TRUE(TemporaryRegistry::read(registry.machineFile()).empty());
}

TEST(RegistryFile, ALayerThatCannotBeWrittenIsReportedWithTheSystemsReason) {
    TemporaryRegistry registry;
    // The layer's directory would have to be made inside a plain file.
    const std::string blocker = registry.directory() + "/plain";
    TemporaryRegistry::write(blocker, "not a directory");
    // The variable is changed after the TemporaryRegistry was made, so the user layer moves to a
    // path below the plain file.
    setenv("QUILLFORM_REGISTRY", (blocker + "/registry.reg").c_str(), 1);
    EXPECT_EQ(qf::test::setString(HKEY_CLASSES_ROOT, u"A", nullptr, u"x"), ERROR_WRITE_FAULT);
    // The problem names the path that stood in the way, followed by the system's text for the
    // error.
    EXPECT_EQ(std::string(QfRegistryProblem()), blocker + ": cannot create the directory: Not a directory");
    // Reading it is reading an empty layer.
    EXPECT_EQ(qf::test::queryValue(HKEY_CLASSES_ROOT, u"A", nullptr).status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(TemporaryRegistry::read(blocker), "not a directory");
}

// ---- Many processes at once ----------------------------------------------------

// A worker is this program run again with QF_REGISTRY_WORKER=<n>: it creates
// keys Worker<n>\Key<i> with a value each and deletes every odd one again.
constexpr int kWorkers = 8;
// The indices run from 0 to 23, so each worker deletes its 12 odd keys, and 8 times 12, or 96,
// must be left at the end.
constexpr int kKeysPerWorker = 24;

// The result becomes the worker's exit status: 1 for a failed write, 2 for a failed delete, 0 when
// both kinds succeeded throughout.
int runWorker(int n) {
    for (int i = 0; i < kKeysPerWorker; ++i) {
        const std::string path = "Worker" + std::to_string(n) + "\\Key" + std::to_string(i);
        const std::u16string wide(path.begin(), path.end());
        // Each value holds its own key's path, so the parent can tell a key that carries another
        // key's data from a correct one.
        if (qf::test::setString(HKEY_CLASSES_ROOT, wide.c_str(), u"Owner", wide) != ERROR_SUCCESS)
            return 1;
        if (i % 2 && RegDeleteTreeW(HKEY_CLASSES_ROOT, wide.c_str()) != ERROR_SUCCESS) return 2;
    }
    return 0;
}

// The initializer runs before main, so a worker never reaches the test runner and cannot start
// workers of its own. The two constants that runWorker uses are constexpr and thus ready this
// early. Without the variable, the initializer returns 0 and the program goes on as usual.
[[maybe_unused]] const int kWorkerExit = [] {
    if (const char* n = std::getenv("QF_REGISTRY_WORKER")) std::_Exit(runWorker(std::atoi(n)));
    return 0;
}();

TEST(RegistryFile, ManyProcessesChangingOneFileLoseNothingAndTheFileAlwaysParses) {
    TemporaryRegistry registry;
    // This is written before the first worker starts. A worker that wrote back an outdated copy of
    // the file could drop it, which the check after the loop would notice.
    ASSERT_EQ(qf::test::setString(HKEY_CLASSES_ROOT, u"Before", nullptr, u"kept"), ERROR_SUCCESS);
    std::vector<pid_t> workers;
    for (int n = 0; n < kWorkers; ++n) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string number = std::to_string(n);
            // Setting the variable after the fork keeps it out of the parent and the other
            // workers.
            setenv("QF_REGISTRY_WORKER", number.c_str(), 1);
            execl("/proc/self/exe", "registry-worker", static_cast<char*>(nullptr));
            // Reached only when execl fails. Leaving at once keeps the child from running the
            // parent's tests a second time, and 127 fails the status check below.
            std::_Exit(127);
        }
        workers.push_back(pid);
    }
    // While they work, every read sees a whole file.
    std::vector<int> statuses(workers.size(), -1);
    int reads = 0;
    // Each pass reads the registry once and then polls the workers, and the loop ends after a pass
    // that finds none still running.
    for (bool running = true; running; ++reads) {
        DWORD subkeys = 0;
        HKEY root = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, nullptr, 0, KEY_READ, &root), ERROR_SUCCESS)
            << QfRegistryProblem();
        ASSERT_EQ(RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr),
                  ERROR_SUCCESS)
            << QfRegistryProblem();
        RegCloseKey(root);
        running = false;
        for (std::size_t k = 0; k < workers.size(); ++k) {
            // A status of 0 or more belongs to a worker already collected, which must not be
            // waited for again.
            if (statuses[k] >= 0) continue;
            if (waitpid(workers[k], &statuses[k], WNOHANG) == 0) {
                // With WNOHANG, waitpid returns 0 while the child still runs. The -1 marks it as
                // not collected, so the next pass asks again.
                statuses[k] = -1;
                running = true;
            }
        }
    }
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED comes first; a worker
    // killed by a signal fails there.
    for (const int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(qf::test::queryString(HKEY_CLASSES_ROOT, u"Before"), u"kept");
    for (int n = 0; n < kWorkers; ++n) {
        for (int i = 0; i < kKeysPerWorker; ++i) {
            const std::string path = "Worker" + std::to_string(n) + "\\Key" + std::to_string(i);
            const std::u16string wide(path.begin(), path.end());
            SCOPED_TRACE(path);
            if (i % 2)
                EXPECT_FALSE(qf::test::keyExists(HKEY_CLASSES_ROOT, wide.c_str()));
            else
                EXPECT_EQ(qf::test::queryString(HKEY_CLASSES_ROOT, wide.c_str(), u"Owner"), wide);
        }
    }
    EXPECT_GT(reads, 0);
}

}  // namespace
