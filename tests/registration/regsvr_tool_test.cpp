// quillform-regsvr as a user runs it: registering and unregistering the built
// module, the machine layer, silence, and each kind of failure with its exit
// status and its one line on standard error.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/registry_helpers.h"
#include "tests/support/data_path.h"
#include "tests/support/temporary_registry.h"

// Each test starts the command-line tool as a child process and judges it by exit status, captured
// output and what it left in the registry. The regsvr helper spawns the tool with its two output
// streams sent to files in the temporary registry's directory, waits for it, and reads the files
// back. The tests then query that same registry from this process. A TemporaryRegistry must
// therefore exist before the tool is started, because the child finds the registry through the
// inherited environment.
extern char** environ;

namespace {

using qf::test::TemporaryRegistry;

// exit keeps -1 when the tool could not be started or was ended by a signal. A real exit status is
// never negative, so neither case can pass for an expected result.
struct Result {
    int exit = -1;
    std::string out;
    std::string err;
};

// Runs the tool with arguments, in the test's registry (its environment),
// from the directory given or this program's own.
Result regsvr(const TemporaryRegistry& registry, std::vector<std::string> arguments,
              const std::string& directory = {}) {
    const std::string out = registry.directory() + "/stdout";
    const std::string err = registry.directory() + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC matters because a test may run the tool several times in one registry: without it, a
    // shorter second output would end with the tail of the first.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so both output files are opened before the
    // child changes directory.
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    // The program's own name has to go in before the pointers below are taken, since inserting
    // into the vector can move the strings.
    arguments.insert(arguments.begin(), QF_REGSVR_PATH);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    Result result;
    pid_t pid = 0;
    // posix_spawn returns an error number directly, with 0 for success; on failure there is no
    // child to wait for.
    if (posix_spawn(&pid, QF_REGSVR_PATH, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // Waiting comes before the files are read, so the output is complete by then.
        waitpid(pid, &status, 0);
        result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = TemporaryRegistry::read(out);
    result.err = TemporaryRegistry::read(err);
    return result;
}

// The platform library: a shared object without registration entry points.
std::string platformLibrary() {
    // Looks up which loaded file holds RegCloseKey. The zeroed info leaves dli_fname null if the
    // lookup fails, which gives an empty path.
    Dl_info info{};
    dladdr(reinterpret_cast<const void*>(&RegCloseKey), &info);
    return info.dli_fname ? info.dli_fname : "";
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Checks both directions of one round trip: the child process writes the keys and this process
// reads them, and the machine's file has to stay empty because --machine was not given.
TEST(RegsvrTool, RegistersAndUnregistersTheModuleInTheUsersLayer) {
    TemporaryRegistry registry;
    const std::string module = qf::test::modulePath();
    Result r = regsvr(registry, {module});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "DllRegisterServer in " + module +
                         " succeeded: 0x00000000 S_OK: The operation completed successfully.\n"
                         "  registry: " + registry.userFile() + "\n");
    EXPECT_EQ(qf::test::queryString(HKEY_CLASSES_ROOT, u"Instr.Quillform\\CurVer"), u"Instr.Quillform.1");
    EXPECT_TRUE(TemporaryRegistry::read(registry.machineFile()).empty());

    r = regsvr(registry, {"-u", module});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "DllUnregisterServer in " + module + " succeeded")) << r.out;
    EXPECT_FALSE(qf::test::keyExists(HKEY_CLASSES_ROOT, u"Instr.Quillform"));
}

TEST(RegsvrTool, AModuleNamedFromTheCurrentDirectoryIsRegisteredByItsFullPath) {
    TemporaryRegistry registry;
    const std::string module = qf::test::modulePath();
    // Splits the path at its last slash: "/a/b/m.so" gives the argument "m.so" and the working
    // directory "/a/b".
    const std::size_t slash = module.rfind('/');
    const Result r = regsvr(registry, {module.substr(slash + 1)}, module.substr(0, slash));
    EXPECT_EQ(r.exit, 0) << r.err;
    const std::u16string wide = qf::test::queryString(
        HKEY_CLASSES_ROOT, u"CLSID\\{db8cbf1d-d6d3-11d4-aa51-00a024ee30bd}\\InprocServer32");
    // Narrows one unit at a time, which is exact only for an ASCII path.
    const std::string registered(wide.begin(), wide.end());
    // Has to hold before the comparison below, since canonical would resolve a relative path
    // against this program's directory and throws if nothing is there.
    ASSERT_EQ(registered.substr(0, 1), "/") << registered;
    // The same file, whichever links the two paths go through.
    EXPECT_EQ(std::filesystem::canonical(registered), std::filesystem::canonical(module));
}

TEST(RegsvrTool, WritesTheMachinesLayerWhenAskedAndSaysNothingWhenSilent) {
    TemporaryRegistry registry;
    const Result r = regsvr(registry, {"--machine", "-s", qf::test::modulePath()});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // Reads through HKEY_LOCAL_MACHINE, not HKEY_CLASSES_ROOT, so that the answer shows which
    // layer was written.
    EXPECT_EQ(qf::test::queryString(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Instr.Quillform\\CurVer"),
              u"Instr.Quillform.1");
    EXPECT_TRUE(TemporaryRegistry::read(registry.userFile()).empty());
}

TEST(RegsvrTool, ReportsAFailedRegistrationWithItsHresultNameMessageAndCause) {
    TemporaryRegistry registry;
    TemporaryRegistry::write(registry.userFile(), "Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A\n");
    const Result r = regsvr(registry, {qf::test::modulePath()});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "quillform-regsvr: DllRegisterServer in " + qf::test::modulePath() +
                         " failed: 0x800703F1 ERROR_BADDB: The configuration registry database is corrupt.\n"
                         "  " + registry.userFile() + ":2: a [key] section without its closing ']'\n"
                         "  registry: " + registry.userFile() + "\n");
}

// One refused command line, with the exit status it must give: 2 where the command line itself is
// wrong, 3 where the module cannot be used.
struct Failure {
    const char* what;
    std::vector<std::string> arguments;
    int exit;
    std::string message;  // the start of standard error
};

TEST(RegsvrTool, RefusesWhatItCannotRun) {
    TemporaryRegistry registry;
    // The "stdout" file named as a module is the one regsvr opens for the child's own output, so
    // it exists, and is empty, by the time the tool tries to load it.
    const Failure failures[] = {
        {"no module", {}, 2, "quillform-regsvr: MODULE is required\n"},
        {"an unknown option", {"--quiet", "x.so"}, 2, "quillform-regsvr: "},
        {"a missing module", {registry.directory() + "/missing.so"}, 3,
         "quillform-regsvr: cannot load "},
        {"a file that is no module", {registry.directory() + "/stdout"}, 3, "quillform-regsvr: cannot load "},
        {"a module without the entry point", {platformLibrary()}, 3,
         "quillform-regsvr: " + platformLibrary() + " has no entry point DllRegisterServer\n"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        const Result r = regsvr(registry, f.arguments);
        EXPECT_EQ(r.exit, f.exit);
        // Compares only the beginning, so a case can leave out the part of the message that it
        // does not fix, such as the reason after "cannot load".
        EXPECT_EQ(r.err.substr(0, f.message.size()), f.message) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(TemporaryRegistry::read(registry.userFile()).empty());
}

TEST(RegsvrTool, HelpShowsTheUsageAndAnExample) {
    TemporaryRegistry registry;
    const Result r = regsvr(registry, {"--help"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_TRUE(contains(r.out, "-u,--unregister")) << r.out;
    EXPECT_TRUE(contains(r.out, "--machine")) << r.out;
    EXPECT_TRUE(contains(r.out, "Example: quillform-regsvr")) << r.out;
}

}  // namespace
