// Bytes as a test failure shows them: printable ASCII as it is, every other byte
// and the backslash as \xHH.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qf::test {

inline std::string Escaped(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

}  // namespace qf::test
