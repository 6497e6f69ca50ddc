#include "errors/module_settings.h"

#include <string>

#include "errors/messages.h"
#include "errors/module_path.h"
#include "errors/resource_string.h"
#include "errors/text_conversions.h"
#include "quillform/holders.h"

namespace qf {

namespace {

HMODULE instance = nullptr;
unique_bstr helpFile;
unique_bstr source;

// The folder part of a module's full path, with its trailing separator; empty
// when the path has none.
std::basic_string<OLECHAR> folderOf(std::basic_string<OLECHAR> path) {
    const std::size_t end = path.find_last_of(pathSeparators);
    path.resize(end == path.npos ? 0 : end + 1);
    return path;
}

}  // namespace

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
        // The module's own wide path: its folder may have a name that the
        // ANSI code page cannot spell.
        HRESULT pathHr = S_OK;
        std::basic_string<OLECHAR> path = folderOf(modulePath(module, pathHr));
        if (const BSTR name = helpFileName.wide()) path += name;
        helpFile = bstrCopy(path.c_str());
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
