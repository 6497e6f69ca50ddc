// Module handles and names: the test executable, the platform library it links
// and the component module loaded at run time, as the component finds its own
// handle, file name and help file directory.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "quillform/win32.h"
#include "tests/support/data_path.h"

namespace {

// Gives the tests an address that surely lies in the executable's own code. Only its address is
// taken; the empty body is never run.
void functionInTheExecutable() {}

// With a null second argument realpath allocates the result itself, so it has to be freed here
// after the copy. When the path cannot be resolved it returns null, which becomes an empty string,
// and free accepts that null.
std::string realPath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    std::string result = resolved ? resolved : "";
    std::free(resolved);
    return result;
}

// Asks the kernel for the running program's path, independently of the functions under test.
// readlink writes no terminating NUL, so the string is built from the returned length; a failure
// gives an empty string.
std::string executablePath() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// Finds the load address through the dynamic loader, as a second opinion on the handles under
// test. dladdr returns zero when the address lies in no loaded object, and the result is then
// null.
void* loadBaseOf(const void* address) {
    Dl_info info{};
    return dladdr(address, &info) ? info.dli_fbase : nullptr;
}

// With the FROM_ADDRESS flag the string argument is taken as an address, not as a name, hence the
// cast of a function pointer. UNCHANGED_REFCOUNT means the lookup takes no reference, so callers
// have nothing to release. A failed lookup is reported here, but the test goes on with the handle
// it got.
HMODULE platformModule() {
    HMODULE module = nullptr;
    EXPECT_TRUE(GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&GetLastError), &module));
    return module;
}

std::string fileNameOf(HMODULE module) {
    char path[4096];
    // The returned count leaves out the terminating NUL, so it is the string's length. A failed
    // call returns 0 and so gives an empty string.
    const DWORD n = GetModuleFileNameA(module, path, sizeof path);
    return std::string(path, n);
}

TEST(ModuleHandle, IsTheLoadAddressOfTheModulesElfHeader) {
    const HMODULE exe = GetModuleHandleA(nullptr);
    ASSERT_NE(exe, nullptr);
    EXPECT_EQ(static_cast<void*>(exe),
              loadBaseOf(reinterpret_cast<const void*>(&functionInTheExecutable)));
    // The handle can be read as memory because it is the place where the module's file header is
    // mapped. The literal is split after \x7F because a hex escape takes in every hex digit that
    // follows: in one piece, the E of ELF would become part of the number.
    EXPECT_EQ(std::memcmp(exe,
                          "\x7F"
                          "ELF",
                          4),
              0);

    const HMODULE platform = platformModule();
    EXPECT_EQ(static_cast<void*>(platform),
              loadBaseOf(reinterpret_cast<const void*>(&GetLastError)));
    // Two modules must have two handles; without this check, a lookup that answered with the
    // executable for everything would go unnoticed here.
    EXPECT_NE(platform, exe);
    EXPECT_EQ(std::memcmp(platform,
                          "\x7F"
                          "ELF",
                          4),
              0);
}

TEST(ModuleHandle, FromAnAddressInsideTheModule) {
    HMODULE module = nullptr;
    ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                   reinterpret_cast<LPCSTR>(&functionInTheExecutable), &module));
    EXPECT_EQ(module, GetModuleHandleA(nullptr));

    int onTheStack = 0;
    // A stack address belongs to no module. The output starts as a non-null value so that the null
    // expected below shows that the failed call cleared it, and the last error is zeroed so that a
    // code left by an earlier call cannot pass for this one.
    module = reinterpret_cast<HMODULE>(1);
    SetLastError(0);
    EXPECT_FALSE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                    reinterpret_cast<LPCSTR>(&onTheStack), &module));
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(ModuleHandle, ByFileNameWithoutRegardToCaseOrExtension) {
    // The handle is found by address first, so the lookups by name are compared with a result that
    // does not depend on any name.
    const HMODULE platform = platformModule();
    const std::string path = fileNameOf(platform);
    // The library is loaded under its versioned SONAME, libquillform-platform.so.0.
    const char* names[] = {"libquillform-platform.so.0", "libquillform-platform.so",
                           "LIBQUILLFORM-PLATFORM.SO", "libquillform-platform",
                           "LibQuillform-Platform"};
    // All spellings must lead to the same handle: with or without the version suffix, with or
    // without ".so", and in any mix of case. The full path must do so too.
    for (const char* name : names) EXPECT_EQ(GetModuleHandleA(name), platform) << name;
    EXPECT_EQ(GetModuleHandleA(path.c_str()), platform);

    HMODULE module = nullptr;
    // With no flags the second argument is a name again, and it follows the same rules as in
    // GetModuleHandleA.
    EXPECT_TRUE(GetModuleHandleExA(0, "libquillform-platform", &module));
    EXPECT_EQ(module, platform);

    // A trailing dot says the name has no extension, so ".so" is not added.
    for (const char* missing : {"libquillform-platform.", "quillform-platform", "platform.so"}) {
        // Reset in each round so that each name has to set the error itself. The other two names
        // are mere parts of the library's name: one lacks the "lib" prefix, the other is only the
        // tail, and neither may match.
        SetLastError(0);
        EXPECT_EQ(GetModuleHandleA(missing), nullptr) << missing;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND)) << missing;
    }
}

TEST(ModuleHandle, RefusesBadFlagsAndMissingOutput) {
    // Starts non-null, so the null below proves that a refused call clears the output. PIN and
    // UNCHANGED_REFCOUNT contradict each other, since one holds the module for good and the other
    // takes no hold at all; together they are an invalid parameter.
    HMODULE module = reinterpret_cast<HMODULE>(1);
    SetLastError(0);
    EXPECT_FALSE(GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, nullptr,
        &module));
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(GetModuleHandleExA(0x100, nullptr, &module));
    EXPECT_FALSE(GetModuleHandleExA(0, nullptr, nullptr));
    // PIN alone is accepted, which shows that the first refusal came from the combination. A null
    // name stands for the executable.
    EXPECT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, nullptr, &module));
    EXPECT_EQ(module, GetModuleHandleA(nullptr));
}

TEST(ModuleFileName, IsTheFullPath) {
    EXPECT_EQ(fileNameOf(nullptr), executablePath());
    EXPECT_EQ(fileNameOf(GetModuleHandleA(nullptr)), executablePath());

    Dl_info info{};
    ASSERT_TRUE(dladdr(reinterpret_cast<const void*>(&GetLastError), &info));
    const std::string path = fileNameOf(platformModule());
    // Checked before the paths are resolved, because realPath would turn a relative path into an
    // absolute one and hide the difference. Both sides are then resolved, as the loader may know
    // the library by a symbolic link or a relative name.
    EXPECT_EQ(path[0], '/');
    EXPECT_EQ(realPath(path), realPath(info.dli_fname));

    SetLastError(0);
    char buffer[8];
    // The buffer's own stack address serves as a handle that no module has, so the call must
    // return 0 and report the missing module.
    EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(buffer), buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(ModuleFileName, TooLongAPathIsCutAndTerminated) {
    const std::string path = executablePath();
    const auto length = static_cast<DWORD>(path.size());
    // Filled with '#' and longer than the path, so a terminator found in it was written by the
    // call and was not there before.
    std::string buffer(path.size() + 8, '#');

    SetLastError(0);
    // The smallest buffer that fits: the path plus its NUL. The count returned leaves the NUL out,
    // and the last error stays 0.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), length + 1), length);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(buffer.substr(0, length + 1), path + '\0');

    // One byte less cuts the last character to make room for the NUL. For a path "/tmp/t" of 6
    // characters, size 7 gives "/tmp/t" and returns 6, while size 6 gives "/tmp/" and also returns
    // 6. The return value is the same in both cases, so only the last error tells a caller that
    // the path was cut.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), length), length);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(buffer.substr(0, length), path.substr(0, length - 1) + '\0');

    // The step before left the same error code, so it has to be cleared for this check to mean
    // something. With no room even for a NUL the result is 0.
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), 0), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// The names are worked out as text, so none of these paths has to exist. A trailing separator
// survives and means there is no file part, whereas "/a/b/.." ends without one and "a" counts as
// the file part. Going up from the root stays at the root.
TEST(FullPathName, ResolvesDotsAndSeparatorsByText) {
    struct Case {
        const char* name;
        const char* full;
        const char* filePart;  // null: the path names a directory
    };
    const Case cases[] = {
        {"/a/b/c.txt", "/a/b/c.txt", "c.txt"},
        {"/a/./b//c.txt", "/a/b/c.txt", "c.txt"},
        {"/a/b/../c.txt", "/a/c.txt", "c.txt"},
        {"/a/b/", "/a/b/", nullptr},
        {"/a/b/..", "/a", "a"},
        {"/../..", "/", nullptr},
        {"/", "/", nullptr},
    };
    for (const Case& c : cases) {
        char buffer[64];
        // Starts as a non-null value so that a directory's null file part must have been stored by
        // the call.
        LPSTR filePart = reinterpret_cast<LPSTR>(1);
        const DWORD n = GetFullPathNameA(c.name, sizeof buffer, buffer, &filePart);
        EXPECT_EQ(n, std::strlen(c.full)) << c.name;
        EXPECT_STREQ(buffer, c.full) << c.name;
        if (c.filePart) {
            ASSERT_NE(filePart, nullptr) << c.name;
            EXPECT_STREQ(filePart, c.filePart) << c.name;
            // The file part must point into the caller's buffer, not at a copy. For "/a/b/c.txt"
            // the offset is 10 - 5 = 5, just behind the last separator.
            EXPECT_EQ(filePart - buffer,
                      static_cast<std::ptrdiff_t>(std::strlen(c.full) - std::strlen(c.filePart)));
        } else {
            EXPECT_EQ(filePart, nullptr) << c.name;
        }
    }
}

TEST(FullPathName, RelativeNamesStartAtTheCurrentDirectory) {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // If the tests run in the root directory, cwd is "/" and joining it as it stands would give
    // "//sub/file.txt"; it is therefore replaced by an empty string.
    const std::string expected = std::string(cwd == std::string("/") ? "" : cwd) + "/sub/file.txt";
    char buffer[PATH_MAX + 32];
    LPSTR filePart = nullptr;
    EXPECT_EQ(GetFullPathNameA("./sub/x/../file.txt", sizeof buffer, buffer, &filePart),
              expected.size());
    EXPECT_EQ(buffer, expected);
    EXPECT_STREQ(filePart, "file.txt");
}

TEST(FullPathName, TooSmallABufferGetsTheSizeNeeded) {
    char buffer[4] = "abc";
    LPSTR filePart = nullptr;
    // "/a/b/c.txt" has 10 characters, so 11 bytes are needed with the NUL. A call that does not
    // fit returns that size and leaves the buffer alone, while one that fits returns the length
    // without the NUL. A result smaller than the buffer size thus means success.
    EXPECT_EQ(GetFullPathNameA("/a/b/c.txt", sizeof buffer, buffer, &filePart), 11u);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(GetFullPathNameA("/a/b/c.txt", 0, nullptr, nullptr), 11u);
    char exact[16];
    EXPECT_EQ(GetFullPathNameA("/a/b/c.txt", 10, exact, nullptr), 11u);  // no room for the NUL
    EXPECT_EQ(GetFullPathNameA("/a/b/c.txt", 11, exact, nullptr), 10u);
    SetLastError(0);
    EXPECT_EQ(GetFullPathNameA("", sizeof buffer, buffer, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

// How the component finds its help file: the handle of the module named
// "Quillform", its file name, the directory of its full path, "instrcom.chm".
TEST(ComponentModule, HelpFileLiesBesideTheModule) {
    // The module has to be loaded before the lookup by name, which finds only what is in the
    // process already. RTLD_LOCAL keeps the module's symbols out of the global scope, so they are
    // reached through dlsym on this handle.
    void* library = dlopen(qf::test::modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const HMODULE module = GetModuleHandleA("Quillform");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(static_cast<void*>(module), loadBaseOf(dlsym(library, "DllCanUnloadNow")));

    // The component's other way to its handle is an address within its own code; both ways must
    // agree.
    HMODULE own = nullptr;
    ASSERT_TRUE(GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        static_cast<LPCSTR>(dlsym(library, "DllCanUnloadNow")), &own));
    EXPECT_EQ(own, module);

    char fileName[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(module, fileName, MAX_PATH), 0u);
    char fullName[MAX_PATH];
    LPSTR filePart = nullptr;
    ASSERT_GT(GetFullPathNameA(fileName, MAX_PATH, fullName, &filePart), 0u);
    ASSERT_NE(filePart, nullptr);
    EXPECT_STREQ(filePart, "Quillform.so");
    *filePart = '\0';
    // Cutting the path at the file part leaves the directory with its separator: "/x/Quillform.so"
    // becomes "/x/", and then "/x/instrcom.chm".
    const std::string helpFile = std::string(fullName) + "instrcom.chm";

    const std::string modulePath = realPath(qf::test::modulePath());
    EXPECT_EQ(realPath(fileName), modulePath);
    // The + 1 keeps the final '/'. The help file's name is compared as built, without realPath, so
    // the reported module path must already have a directory free of symbolic links. Whether the
    // help file exists is not checked.
    EXPECT_EQ(helpFile, modulePath.substr(0, modulePath.rfind('/') + 1) + "instrcom.chm");
    dlclose(library);
}

TEST(DisableThreadLibraryCalls, Succeeds) {
    EXPECT_TRUE(DisableThreadLibraryCalls(GetModuleHandleA(nullptr)));
}

}  // namespace
