// Reading HKEY_CLASSES_ROOT for the class lookups: the default value of a key,
// as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillform/wtypes.h"

namespace qf::platform {

// The default value of HKEY_CLASSES_ROOT\<key> when the key exists and its
// default value is a string; nothing otherwise.
std::optional<std::u16string> classesRootDefault(std::u16string_view key);
// "CLSID\{XXXXXXXX-...}" followed by "\<subkey>" unless subkey is empty.
std::u16string classKeyPath(REFCLSID clsid, std::u16string_view subkey);

}  // namespace qf::platform
