// The registry form of a GUID, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", both
// ways. Shared by the identifier functions and the class lookups, which read
// CLSIDs back from registry values.
#pragma once

#include <string_view>

#include "quillform/wtypes.h"

namespace qf::platform {

inline constexpr std::size_t kGuidTextLength = 38;  // without the NUL

// Writes the 38 characters and a NUL (upper-case hex digits).
void formatGuid(const GUID& guid, char16_t (&text)[kGuidTextLength + 1]) noexcept;
// Reads exactly the 38-character form (hex digits of either case); false for
// anything else, leaving guid unspecified.
bool parseGuid(std::u16string_view text, GUID& guid) noexcept;

}  // namespace qf::platform
