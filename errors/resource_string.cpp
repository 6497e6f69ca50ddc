#include "errors/resource_string.h"

#include "errors/module_settings.h"
#include "errors/text_conversions.h"

namespace {

// A string table entry holds at most 259 characters.
constexpr int kStringBufferSize = 260;

}  // namespace

void ResourceString::Load() {
    if (loaded) return;
    char buffer[kStringBufferSize] = {};
    int length = LoadStringA(ModuleInstance(), messageId, buffer, kStringBufferSize);
    if (length <= 0 && fallbackId != static_cast<UINT>(-1))
        length = LoadStringA(ModuleInstance(), fallbackId, buffer, kStringBufferSize);
    if (length <= 0) return;
    qf::unique_bstr wide = ToWide(buffer);
    narrowText.assign(buffer, static_cast<std::size_t>(length));
    text = std::move(wide);
    loaded = true;
}

const std::string& ResourceString::Narrow() {
    Load();
    return narrowText;
}

BSTR ResourceString::Wide() {
    Load();
    return text.get();
}
