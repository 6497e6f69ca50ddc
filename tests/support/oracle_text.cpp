#include "support/oracle_text.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace qf::test {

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

std::vector<std::string> oracleTokens(std::string_view text) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        const bool quoted =
            text[i] == '"' || (text[i] == 'L' && i + 1 < text.size() && text[i + 1] == '"');
        if (quoted) {
            i += text[i] == 'L' ? 2 : 1;
            while (i < text.size() && text[i] != '"')
                i += (text[i] == '\\' && i + 1 < text.size()) ? 2 : 1;
            ++i;
        } else {
            while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        }
        tokens.emplace_back(text.substr(start, i - start));
    }
    return tokens;
}

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::runtime_error(std::string("bad hex digit ") + c);
}

template <typename Char>
std::basic_string<Char> unquote(std::string_view quoted, bool wide) {
    if (!quoted.empty() && quoted[0] == 'L') quoted.remove_prefix(1);
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
        throw std::runtime_error("not a quoted string: " + std::string(quoted));
    quoted = quoted.substr(1, quoted.size() - 2);
    std::basic_string<Char> out;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        const char c = quoted[i];
        if (c != '\\') {
            out += static_cast<Char>(static_cast<unsigned char>(c));
            continue;
        }
        const char e = quoted.at(++i);
        switch (e) {
            case 'n':
                out += Char('\n');
                break;
            case 'r':
                out += Char('\r');
                break;
            case 't':
                out += Char('\t');
                break;
            case '0':
                out += Char(0);
                break;
            case '\\':
                out += Char('\\');
                break;
            case '"':
                out += Char('"');
                break;
            case 'x':
                out +=
                    static_cast<Char>(hexDigit(quoted.at(i + 1)) * 16 + hexDigit(quoted.at(i + 2)));
                i += 2;
                break;
            case 'u': {
                if (!wide) throw std::runtime_error("\\u in a narrow string");
                int v = 0;
                for (int k = 1; k <= 4; ++k) v = v * 16 + hexDigit(quoted.at(i + k));
                out += static_cast<Char>(v);
                i += 4;
                break;
            }
            default:
                throw std::runtime_error(std::string("bad escape \\") + e);
        }
    }
    return out;
}

}  // namespace

std::string oracleBytes(std::string_view quoted) {
    return unquote<char>(quoted, false);
}
std::u16string oracleUnits(std::string_view quoted) {
    return unquote<char16_t>(quoted, true);
}

std::int64_t oracleInteger(std::string_view text) {
    const std::string s(text);
    std::size_t used = 0;
    const bool negative = !s.empty() && s[0] == '-';
    const std::string digits = negative ? s.substr(1) : s;
    const bool hex = digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0;
    const unsigned long long magnitude = std::stoull(digits, &used, hex ? 16 : 10);
    if (used != digits.size()) throw std::runtime_error("not an integer: " + s);
    return negative ? static_cast<std::int64_t>(0 - magnitude)
                    : static_cast<std::int64_t>(magnitude);
}

std::string oracleEscape(std::string_view bytes) {
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == 0)
            out += "\\0";
        else if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace qf::test
