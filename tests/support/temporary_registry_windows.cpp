#include <stdexcept>
#include <string>

#include "tests/support/temporary_registry.h"

namespace qf::test {

// A volatile key under the user's hive stands in for HKEY_CLASSES_ROOT:
// everything this process's COM and automation libraries look up or register
// goes there, and nothing of it outlives the key.
TemporaryRegistry::TemporaryRegistry() {
    classesName_ = L"Software\\Quillform tests\\classes " + std::to_wstring(GetCurrentProcessId()) +
                   L"." + std::to_wstring(GetTickCount64());
    if (RegCreateKeyExW(HKEY_CURRENT_USER, classesName_.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &classes_, nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot create the temporary classes key");
    if (RegOverridePredefKey(HKEY_CLASSES_ROOT, classes_) != ERROR_SUCCESS) {
        RegCloseKey(classes_);
        RegDeleteTreeW(HKEY_CURRENT_USER, classesName_.c_str());
        throw std::runtime_error("cannot override HKEY_CLASSES_ROOT");
    }
}

TemporaryRegistry::~TemporaryRegistry() {
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    RegCloseKey(classes_);
    RegDeleteTreeW(HKEY_CURRENT_USER, classesName_.c_str());
}

}  // namespace qf::test
