#include "errors/module_settings.h"

#include <string>
#include <vector>

#include "errors/messages.h"
#include "errors/resource_string.h"
#include "errors/text_conversions.h"
#include "quillform/holders.h"

namespace qf {

namespace {

HMODULE instance = nullptr;
unique_bstr helpFile;
unique_bstr source;

// The directory part of a file name, with its trailing separator.
std::string directoryOf(const std::string& fileName) {
    if (fileName.empty()) return {};
    std::vector<char> full(MAX_PATH);
    for (;;) {
        LPSTR filePart = nullptr;
        DWORD n = GetFullPathNameA(fileName.c_str(), static_cast<DWORD>(full.size()), full.data(),
                                   &filePart);
        if (n == 0) return {};
        if (n < full.size()) {
            if (filePart) *filePart = '\0';
            return std::string(full.data());
        }
        full.resize(n + 1);
    }
}

}  // namespace

// The platform's paths are at most MAX_PATH long; here a path may be longer,
// so the buffer grows until the name fits.
std::string moduleFileName(HMODULE module) {
    std::vector<char> name(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameA(module, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) return {};
        if (n < name.size()) return std::string(name.data(), n);
        name.resize(name.size() * 2);
    }
}

HMODULE moduleInstance() noexcept {
    return instance;
}
BSTR helpFilePath() noexcept {
    return helpFile.get();
}
BSTR sourceText() noexcept {
    return source.get();
}

bool initModuleErrorSettings(HMODULE module) noexcept {
    instance = module;
    try {
        ResourceString sourceName(msg::sourceText);
        ResourceString helpFileName(msg::helpFileName);
        source = bstrCopy(sourceName.wide());
        helpFile = toWide((directoryOf(moduleFileName(module)) + helpFileName.narrow()).c_str());
        return true;
    } catch (...) {
        return false;
    }
}

void releaseModuleErrorSettings() noexcept {
    helpFile.reset();
    source.reset();
}

}  // namespace qf
