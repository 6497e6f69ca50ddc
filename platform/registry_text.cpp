// Reading and writing a registry layer in the registry-export format.
#include "registry_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include "utf8_text.h"

namespace qf::platform {

namespace {

// ---- Writing ------------------------------------------------------------------

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
}

// The text of REG_SZ data that can be written as a string: UTF-16 text, one
// terminating NUL, and nothing that would break the line.
std::optional<std::string> stringForm(const RegistryValue& v) {
    if (v.type != REG_SZ || v.data.size() < 2 || v.data.size() % 2) return std::nullopt;
    std::u16string units(v.data.size() / 2 - 1, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(v.data[2 * i] | (v.data[2 * i + 1] << 8));
    if (v.data[v.data.size() - 2] || v.data.back()) return std::nullopt;
    if (units.find_first_of(std::u16string_view(u"\0\r\n", 3)) != std::u16string::npos)
        return std::nullopt;
    return utf8FromUtf16(units);
}

void appendData(std::string& out, const RegistryValue& v) {
    if (const auto text = stringForm(v)) {
        appendQuoted(out, *text);
        return;
    }
    char buffer[32];
    if (v.type == REG_DWORD && v.data.size() == 4) {
        const DWORD d = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) |
                        (static_cast<DWORD>(v.data[3]) << 24);
        std::snprintf(buffer, sizeof buffer, "dword:%08x", d);
        out += buffer;
        return;
    }
    if (v.type == REG_BINARY) {
        out += "hex:";
    } else {
        std::snprintf(buffer, sizeof buffer, "hex(%x):", v.type);
        out += buffer;
    }
    for (std::size_t i = 0; i < v.data.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, i ? ",%02x" : "%02x", v.data[i]);
        out += buffer;
    }
}

void appendKey(std::string& out, const RegistryKey& key, const std::string& path, bool isRoot) {
    // The root's section is written only for values of its own; every other
    // key has one, so that empty keys are kept.
    if (!isRoot || !key.values.empty()) {
        out += "\n[";
        out += path;
        out += "]\n";
        for (const auto& [folded, named] : key.values) {
            if (named.name.empty())
                out += '@';
            else
                appendQuoted(out, named.name);
            out += '=';
            appendData(out, named.value);
            out += '\n';
        }
    }
    for (const auto& [folded, subkey] : key.subkeys)
        appendKey(out, *subkey, path + "\\" + subkey->name, false);
}

// ---- Reading ------------------------------------------------------------------

class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
    }

    RegistryKey parse() {
        RegistryKey root;
        RegistryKey* current = nullptr;
        bool headerSeen = false;
        while (nextLine()) {
            const std::string_view line = trimmed(line_);
            if (line.empty() || line[0] == ';') continue;
            if (!headerSeen) {
                if (line != kRegistryTextHeader)
                    fail("expected \"" + std::string(kRegistryTextHeader) + "\"");
                headerSeen = true;
            } else if (line[0] == '[') {
                current = &section(root, line);
            } else {
                if (!current) fail("a value before the first [key] section");
                valueLine(*current, line);
            }
        }
        if (!headerSeen) fail("expected \"" + std::string(kRegistryTextHeader) + "\"");
        return root;
    }

  private:
    // An empty file fails on its first line.
    [[noreturn]] void fail(const std::string& what) const {
        throw RegistryTextError(std::max(number_, 1), what);
    }

    bool nextLine() {
        if (rest_ == std::string_view::npos || rest_ >= text_.size()) return false;
        const std::size_t end = text_.find('\n', rest_);
        line_ = text_.substr(rest_, end == std::string_view::npos ? end : end - rest_);
        if (!line_.empty() && line_.back() == '\r') line_.remove_suffix(1);
        rest_ = end == std::string_view::npos ? end : end + 1;
        ++number_;
        return true;
    }

    static std::string_view trimmed(std::string_view s) {
        const auto first = s.find_first_not_of(" \t");
        if (first == std::string_view::npos) return {};
        return s.substr(first, s.find_last_not_of(" \t") - first + 1);
    }

    RegistryKey& section(RegistryKey& root, std::string_view line) {
        if (line.back() != ']') fail("a [key] section without its closing ']'");
        std::string_view path = line.substr(1, line.size() - 2);
        if (!path.empty() && path[0] == '-') fail("a section that deletes a key has no place here");
        if (path.substr(0, kRegistryTextRoot.size()) != kRegistryTextRoot ||
            (path.size() > kRegistryTextRoot.size() && path[kRegistryTextRoot.size()] != '\\'))
            fail("a key outside " + std::string(kRegistryTextRoot));
        path.remove_prefix(kRegistryTextRoot.size());
        KeyPath names;
        while (!path.empty()) {
            path.remove_prefix(1);  // the '\' before each name
            const std::size_t end = path.find('\\');
            const std::string_view name = path.substr(0, end);
            if (name.empty()) fail("a key with an empty name");
            checkText(name);
            names.emplace_back(name);
            path = end == std::string_view::npos ? std::string_view() : path.substr(end);
        }
        bool created = false;
        return root.create(names, created);
    }

    void checkText(std::string_view text) const {
        if (!utf16FromUtf8(text)) fail("text that is not UTF-8");
    }

    // A quoted string at the start of s, unescaped; s is left after it.
    std::string quoted(std::string_view& s) const {
        if (s.empty() || s[0] != '"') fail("expected '\"'");
        std::string out;
        for (std::size_t i = 1; i < s.size(); ++i) {
            const char c = s[i];
            if (c == '"') {
                s.remove_prefix(i + 1);
                checkText(out);
                return out;
            }
            if (c == '\\') {
                if (++i == s.size() || (s[i] != '\\' && s[i] != '"'))
                    fail("only \\\\ and \\\" may follow a backslash in a string");
                out += s[i];
            } else {
                out += c;
            }
        }
        fail("a string without its closing '\"'");
    }

    void valueLine(RegistryKey& key, std::string_view line) {
        std::string name;
        if (line[0] == '@')
            line.remove_prefix(1);
        else
            name = quoted(line);
        line = trimmed(line);
        if (line.empty() || line[0] != '=') fail("expected '=' after the value's name");
        line = trimmed(line.substr(1));
        key.setValue(name, data(line));
    }

    RegistryValue data(std::string_view s) {
        if (s.empty()) fail("a value without data");
        if (s[0] == '"') {
            std::string text = quoted(s);
            if (!trimmed(s).empty()) fail("text after the string's closing '\"'");
            std::u16string units = *utf16FromUtf8(text);
            RegistryValue v{REG_SZ, {}};
            for (const char16_t u : units) {
                v.data.push_back(static_cast<BYTE>(u & 0xFF));
                v.data.push_back(static_cast<BYTE>(u >> 8));
            }
            v.data.insert(v.data.end(), {0, 0});
            return v;
        }
        if (s == "-") fail("a value that deletes a value has no place here");
        if (s.substr(0, 6) == "dword:") {
            DWORD d = 0;
            const std::string_view digits = s.substr(6);
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d, 16);
            if (ec != std::errc() || end != digits.data() + digits.size() || digits.size() > 8)
                fail("dword: takes up to eight hex digits");
            return {REG_DWORD, {BYTE(d), BYTE(d >> 8), BYTE(d >> 16), BYTE(d >> 24)}};
        }
        DWORD type = REG_BINARY;
        if (s.substr(0, 4) == "hex(") {
            // Without its ')' the type's digits have no end to read to.
            const std::size_t close = s.find(')');
            if (close == std::string_view::npos) fail("hex(<type>): takes the type in hex digits");
            const auto [end, ec] = std::from_chars(s.data() + 4, s.data() + close, type, 16);
            if (ec != std::errc() || end != s.data() + close)
                fail("hex(<type>): takes the type in hex digits");
            s.remove_prefix(close + 1);
        } else if (s.substr(0, 3) == "hex") {
            s.remove_prefix(3);
        } else {
            fail("expected \"...\", dword: or hex: data");
        }
        if (s.empty() || s[0] != ':') fail("expected ':' after hex");
        return {type, hexBytes(s.substr(1))};
    }

    // Bytes as two hex digits each, separated by commas; a line ending in '\'
    // goes on in the next line.
    std::vector<BYTE> hexBytes(std::string_view s) {
        std::vector<BYTE> bytes;
        for (;;) {
            s = trimmed(s);
            bool more = false;
            if (!s.empty() && s.back() == '\\') {
                more = true;
                s = trimmed(s.substr(0, s.size() - 1));
            }
            while (!s.empty()) {
                unsigned b = 0;
                const auto [end, ec] = std::from_chars(s.data(), s.data() + std::min<std::size_t>(2, s.size()), b, 16);
                if (ec != std::errc() || end != s.data() + 2) fail("hex data takes two hex digits a byte");
                bytes.push_back(static_cast<BYTE>(b));
                s = trimmed(s.substr(2));
                if (s.empty()) break;
                if (s[0] != ',') fail("hex bytes are separated by ','");
                s = trimmed(s.substr(1));
                if (s.empty() && !more) fail("hex data ends in ','");
            }
            if (!more) return bytes;
            if (!nextLine()) fail("hex data goes on past the end of the file");
            s = line_;
        }
    }

    std::string_view text_;
    std::size_t rest_ = 0;
    std::string_view line_;
    int number_ = 0;
};

}  // namespace

RegistryKey parseRegistryText(std::string_view text) {
    return Parser(text).parse();
}

std::string formatRegistryText(const RegistryKey& root) {
    std::string out(kRegistryTextHeader);
    out += '\n';
    appendKey(out, root, std::string(kRegistryTextRoot), true);
    return out;
}

}  // namespace qf::platform
