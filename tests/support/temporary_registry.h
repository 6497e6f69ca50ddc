// A registry of the test's own: both layer files in a new temporary
// directory, named by QUILLFORM_REGISTRY and QUILLFORM_MACHINE_REGISTRY for as
// long as the object lives, so that no test ever reads or writes the user's
// registry. The directory is removed afterwards; the variables are restored.
#pragma once

#include <optional>
#include <string>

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
};

}  // namespace qf::test
