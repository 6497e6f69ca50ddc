// A registry of the test's own for as long as the object lives, so that no
// test ever reads or writes the user's registry. On Linux both layer files sit
// in a new temporary directory, named by QUILLFORM_REGISTRY and
// QUILLFORM_MACHINE_REGISTRY; the directory is removed afterwards and the
// variables are restored. On Windows this process's HKEY_CLASSES_ROOT is an
// empty volatile key until the object goes; there are no layer files, so the
// names are empty and read and write exist on Linux only.
#pragma once

#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace qf::test {

class TemporaryRegistry {
  public:
    TemporaryRegistry();
    ~TemporaryRegistry();
    TemporaryRegistry(const TemporaryRegistry&) = delete;
    TemporaryRegistry& operator=(const TemporaryRegistry&) = delete;

    const std::string& directory() const { return directory_; }
    const std::string& userFile() const { return userFile_; }
    const std::string& machineFile() const { return machineFile_; }

    // The file's contents, or "" if it does not exist.
    static std::string read(const std::string& file);
    static void write(const std::string& file, const std::string& contents);

  private:
    std::string directory_;
    std::string userFile_;
    std::string machineFile_;
    std::optional<std::string> savedUser_;
    std::optional<std::string> savedMachine_;
#ifdef _WIN32
    HKEY classes_ = nullptr;
    std::wstring classesName_;
#endif
};

}  // namespace qf::test
