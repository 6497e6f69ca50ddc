#include "tests/support/temporary_registry.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qf::test {

namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value) {
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

}  // namespace

TemporaryRegistry::TemporaryRegistry()
    : savedUser_(environment("QUILLFORM_REGISTRY")),
      savedMachine_(environment("QUILLFORM_MACHINE_REGISTRY")) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillform-registry-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    userFile_ = directory_ + "/user/registry.reg";
    machineFile_ = directory_ + "/machine/registry.reg";
    setenv("QUILLFORM_REGISTRY", userFile_.c_str(), 1);
    setenv("QUILLFORM_MACHINE_REGISTRY", machineFile_.c_str(), 1);
}

TemporaryRegistry::~TemporaryRegistry() {
    restore("QUILLFORM_REGISTRY", savedUser_);
    restore("QUILLFORM_MACHINE_REGISTRY", savedMachine_);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

std::string TemporaryRegistry::read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void TemporaryRegistry::write(const std::string& file, const std::string& contents) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << contents;
}

}  // namespace qf::test
