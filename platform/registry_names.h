// The names the registry keeps, checked in one place: the Reg* functions
// refuse other names, and the registration-script reader refuses them before
// it changes anything.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qf::platform {

// The longest names, in UTF-16 units, as the platform allows.
inline constexpr std::size_t kMaxKeyName = 255;
inline constexpr std::size_t kMaxValueName = 16383;

// The name as UTF-8 if the registry keeps it: well-formed UTF-16 of at most
// limit units with no line break (the files keep one name a line).
std::optional<std::string> storableName(std::u16string_view name, std::size_t limit);

}  // namespace qf::platform
