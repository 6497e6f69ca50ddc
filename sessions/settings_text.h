// KEY=VALUE&KEY=VALUE text, as session options and serial settings are
// written, read through a table of keys.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "session_error.h"

namespace qf::sessions {

// A key and what its value does; the setter returns false for a value it refuses.
struct SettingKey {
    std::string_view key;
    std::function<bool(std::string_view value)> set;
};

// Applies each pair of `text` through `keys`; an unknown key, a pair without
// '=' or a refused value raises `fault` about `subject`.
void applySettings(std::string_view text, const std::vector<SettingKey>& keys, Fault fault,
                   std::string_view subject);

// Whole decimal numbers within [low, high]; false for anything else.
bool parseNumber(std::string_view text, long long low, long long high, long long& value);
// 1|0|yes|no|true|false|on|off, any case.
bool parseFlag(std::string_view text, bool& value);

}  // namespace qf::sessions
