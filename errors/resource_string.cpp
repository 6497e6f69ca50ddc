#include "errors/resource_string.h"

#include "errors/module_settings.h"
#include "errors/text_conversions.h"

namespace qf {

namespace {

// A string table entry holds at most 259 characters.
constexpr int stringBufferSize = 260;

}  // namespace

void ResourceString::load() {
    if (loaded_) return;
    char buffer[stringBufferSize] = {};
    int length = LoadStringA(moduleInstance(), messageId_, buffer, stringBufferSize);
    if (length <= 0 && fallbackId_ != static_cast<UINT>(-1))
        length = LoadStringA(moduleInstance(), fallbackId_, buffer, stringBufferSize);
    if (length <= 0) return;
    unique_bstr wide = toWide(buffer);
    narrowText_.assign(buffer, static_cast<std::size_t>(length));
    text_ = std::move(wide);
    loaded_ = true;
}

const std::string& ResourceString::narrow() {
    load();
    return narrowText_;
}

BSTR ResourceString::wide() {
    load();
    return text_.get();
}

}  // namespace qf
