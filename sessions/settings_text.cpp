#include "settings_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace qf::sessions {

void applySettings(std::string_view text, const std::vector<SettingKey>& keys, Fault fault,
                   std::string_view subject) {
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        const std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos)
            raise(fault, subject, "\"" + std::string(pair) + "\" is not KEY=VALUE");
        const std::string_view key = pair.substr(0, eq), value = pair.substr(eq + 1);
        const auto row = std::find_if(keys.begin(), keys.end(),
                                      [&](const SettingKey& k) { return k.key == key; });
        if (row == keys.end())
            raise(fault, subject, "unknown setting \"" + std::string(key) + "\"");
        if (!row->set(value))
            raise(fault, subject,
                  "the value \"" + std::string(value) + "\" of " + std::string(key) +
                      " is not accepted");
    }
}

bool parseNumber(std::string_view text, long long low, long long high, long long& value) {
    long long v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end || text.empty() || v < low || v > high) return false;
    value = v;
    return true;
}

bool parseFlag(std::string_view text, bool& value) {
    struct Word {
        std::string_view word;
        bool value;
    };
    static constexpr std::array<Word, 8> flagWords{{{"1", true},
                                                    {"0", false},
                                                    {"yes", true},
                                                    {"no", false},
                                                    {"true", true},
                                                    {"false", false},
                                                    {"on", true},
                                                    {"off", false}}};
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const Word& w : flagWords)
        if (w.word == lower) {
            value = w.value;
            return true;
        }
    return false;
}

}  // namespace qf::sessions
