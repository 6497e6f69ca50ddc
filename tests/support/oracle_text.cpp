#include "tests/support/oracle_text.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <type_traits>

namespace qf::test {

namespace {

// The one-character escapes, both ways: \n stands for a line feed, and so on.
struct SimpleEscape {
    char letter;
    char value;
};
constexpr SimpleEscape kSimpleEscapes[] = {
    {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'0', '\0'}, {'\\', '\\'}, {'"', '"'},
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Moves p past the "quoted" string that starts at p (or to the end of an
// unterminated one).
void skipQuoted(std::string_view text, std::size_t& p) {
    for (++p; p < text.size() && text[p] != '"'; ++p)
        if (text[p] == '\\' && p + 1 < text.size()) ++p;
    if (p < text.size()) ++p;
}

// The value of count hexadecimal digits at text[at], or -1.
int hexValue(std::string_view text, std::size_t at, int count) {
    int v = 0;
    for (int k = 0; k < count; ++k) {
        const int h = at + k < text.size() ? hexDigit(text[at + k]) : -1;
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}

// A raw UTF-8 sequence starting at text[i] as UTF-16 units; i moves past it.
bool appendUtf8(std::string_view text, std::size_t& i, std::u16string& out) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    unsigned cp;
    int extra;
    if ((lead & 0xE0) == 0xC0)
        cp = lead & 0x1F, extra = 1;
    else if ((lead & 0xF0) == 0xE0)
        cp = lead & 0x0F, extra = 2;
    else if ((lead & 0xF8) == 0xF0)
        cp = lead & 0x07, extra = 3;
    else
        return false;
    while (extra--) {
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
    return true;
}

template <typename Char>
bool decode(std::string_view quoted, std::basic_string<Char>& out) {
    constexpr bool wide = sizeof(Char) > 1;
    out.clear();
    if (quoted.size() < 2 || quoted.front() != '"') return false;
    std::size_t i = 1;
    while (i < quoted.size() && quoted[i] != '"') {
        const char c = quoted[i];
        if (c != '\\') {
            if constexpr (wide) {
                if (static_cast<unsigned char>(c) >= 0x80) {
                    if (!appendUtf8(quoted, i, out)) return false;
                    continue;
                }
            }
            out += static_cast<Char>(static_cast<unsigned char>(c));
            ++i;
            continue;
        }
        const char e = i + 1 < quoted.size() ? quoted[i + 1] : '\0';
        i += 2;
        bool simple = false;
        for (const SimpleEscape& s : kSimpleEscapes) {
            if (e == s.letter) {
                out += static_cast<Char>(s.value);
                simple = true;
                break;
            }
        }
        if (simple) continue;
        const int digits = e == 'x' ? 2 : (wide && e == 'u') ? 4 : 0;
        const int v = digits ? hexValue(quoted, i, digits) : -1;
        if (v < 0) return false;
        out += static_cast<Char>(v);
        i += static_cast<std::size_t>(digits);
    }
    // The closing quote ends the token.
    return i + 1 == quoted.size();
}

template <typename Char>
std::string escape(std::basic_string_view<Char> text) {
    std::string out;
    for (const Char ch : text) {
        const auto c = static_cast<unsigned>(static_cast<std::make_unsigned_t<Char>>(ch));
        const SimpleEscape* simple = nullptr;
        for (const SimpleEscape& s : kSimpleEscapes)
            if (c == static_cast<unsigned char>(s.value)) simple = &s;
        if (simple) {
            out += '\\';
            out += simple->letter;
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, sizeof(Char) > 1 ? "\\u%04X" : "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> oracleLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        lines.push_back(line);
    }
    return lines;
}

std::string nextOracleToken(std::string_view& rest) {
    std::size_t p = 0;
    while (p < rest.size() && isBlank(rest[p])) ++p;
    const std::size_t start = p;
    if (p == rest.size()) {
        rest = {};
        return {};
    }
    if (rest[p] == 'L' && p + 1 < rest.size() && rest[p + 1] == '"') ++p;
    if (rest[p] == '"') {
        skipQuoted(rest, p);
    } else if (rest[p] == '[' || rest[p] == '{') {
        int depth = 0;
        while (p < rest.size()) {
            const char c = rest[p];
            if (c == '"') {
                skipQuoted(rest, p);
                continue;
            }
            ++p;
            if (c == '[' || c == '{') {
                ++depth;
            } else if ((c == ']' || c == '}') && --depth == 0) {
                break;
            }
        }
    } else {
        while (p < rest.size() && !isBlank(rest[p])) ++p;
    }
    std::string token(rest.substr(start, p - start));
    rest.remove_prefix(p);
    return token;
}

std::vector<std::string> oracleTokens(std::string_view text) {
    std::vector<std::string> tokens;
    for (std::string t = nextOracleToken(text); !t.empty(); t = nextOracleToken(text))
        tokens.push_back(std::move(t));
    return tokens;
}

bool decodeOracleString(std::string_view quoted, std::string& bytes) {
    return decode(quoted, bytes);
}
bool decodeOracleString(std::string_view quoted, std::u16string& units) {
    return decode(quoted, units);
}

std::string oracleBytes(std::string_view quoted) {
    std::string bytes;
    if (!decodeOracleString(quoted, bytes))
        throw std::runtime_error("not a quoted string: " + std::string(quoted));
    return bytes;
}

std::u16string oracleUnits(std::string_view quoted) {
    std::u16string units;
    const std::string_view body = quoted.substr(!quoted.empty() && quoted[0] == 'L' ? 1 : 0);
    if (!decodeOracleString(body, units))
        throw std::runtime_error("not a quoted string: " + std::string(quoted));
    return units;
}

bool parseOracleInteger(std::string_view s, std::int64_t& value) {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    const bool hex = s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    if (hex) s.remove_prefix(2);
    if (s.empty()) return false;
    std::uint64_t v = 0;
    for (const char c : s) {
        const int d = hexDigit(c);
        if (d < 0 || (!hex && d > 9)) return false;
        v = v * (hex ? 16 : 10) + static_cast<unsigned>(d);
    }
    value = static_cast<std::int64_t>(negative ? 0 - v : v);
    return true;
}

std::int64_t oracleInteger(std::string_view text) {
    std::int64_t value = 0;
    if (!parseOracleInteger(text, value))
        throw std::runtime_error("not an integer: " + std::string(text));
    return value;
}

std::string oracleEscape(std::string_view bytes) {
    return escape(bytes);
}
std::string oracleEscape(std::u16string_view units) {
    return escape(units);
}

}  // namespace qf::test
