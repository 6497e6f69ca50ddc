// UTF-8 and UTF-16 text, both ways, refusing what is not well formed (a lone
// surrogate, a bad byte sequence): the registry keeps UTF-16 names and data
// and writes them to its files as UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qf::platform {

std::optional<std::string> utf8FromUtf16(std::u16string_view text);
std::optional<std::u16string> utf16FromUtf8(std::string_view text);

}  // namespace qf::platform
