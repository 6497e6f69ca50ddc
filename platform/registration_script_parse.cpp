// Reading a registration script (the syntax is described in
// include/quillform/server_registration.h).
#include <charconv>
#include <optional>

#include "registration_script.h"
#include "registry_names.h"
#include "registry_tree.h"
#include "utf8_text.h"

namespace qf::platform {

namespace {

// Turns the text of a script into a tree of roots, keys and values. The tokens function splits the
// whole text first, so a badly closed quote anywhere is reported before any grammar error. Parser
// then walks that list with one moving index: parse reads the root blocks, key calls itself for
// nested keys, and value reads a type and its data. Names in percent signs are replaced token by
// token after the splitting, so replacement text can never add tokens or braces. Every failure
// leaves as a ScriptError with a line number.
struct Token {
    std::u16string text;
    bool quoted = false;
    int line = 1;
};

// Only these six ASCII characters separate words; a no-break space, for example, becomes part of a
// word.
bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v';
}

// Text that cannot be converted becomes "?", so building an error message never fails over it, and
// a keyword comparison simply does not match.
std::string narrow(std::u16string_view text) {
    return utf8FromUtf16(text).value_or("?");
}

// The words of a script: runs of characters between white space, or texts in
// single quotes ('' inside one is a quote).
std::vector<Token> tokens(std::u16string_view script) {
    std::vector<Token> list;
    int line = 1;
    std::size_t i = 0;
    while (i < script.size()) {
        if (isSpace(script[i])) {
            if (script[i++] == u'\n') ++line;
            continue;
        }
        Token token{{}, false, line};
        if (script[i] == u'\'') {
            token.quoted = true;
            // A text in quotes may span lines: its line breaks are kept in the text and still
            // counted, while token.line stays at the opening quote.
            for (++i;; ++i) {
                if (i == script.size()) throw ScriptError(token.line, "a text in quotes is not closed");
                if (script[i] == u'\n') ++line;
                if (script[i] == u'\'') {
                    // For 'it''s' the first quote of the pair adds one quote to the text, ++i
                    // moves to the second and the loop's own step passes it, giving it's.
                    if (i + 1 < script.size() && script[i + 1] == u'\'') {
                        token.text += u'\'';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                token.text += script[i];
            }
            if (i < script.size() && !isSpace(script[i]))
                throw ScriptError(line, "expected white space after the text in quotes");
        } else {
            // Braces and '=' are not split off by themselves, so "HKCR{" is one word and matches
            // no keyword; white space has to stand around them.
            while (i < script.size() && !isSpace(script[i])) {
                if (script[i] == u'\'')
                    throw ScriptError(line, "a quote inside the word '" + narrow(token.text) + "'");
                token.text += script[i++];
            }
        }
        list.push_back(std::move(token));
    }
    return list;
}

// The word passed in must already be in lower case, since only the token is folded. A quoted token
// never matches, which lets a key be named '{', 'val' or 'delete'.
bool isWord(const Token& t, std::string_view word) {
    return !t.quoted && foldedName(narrow(t.text)) == word;
}

struct RuleName {
    std::string_view word;
    KeyRule rule;
};

const RuleName kRules[] = {
    {"noremove", KeyRule::NoRemove},
    {"forceremove", KeyRule::ForceRemove},
    {"delete", KeyRule::Delete},
};

// A recursive descent parser. The token list is not changed after construction, so the Token
// references that next hands out stay valid through nested calls of key.
class Parser {
  public:
    Parser(std::u16string_view script, const ScriptReplacements& replacements)
        : tokens_(tokens(script)), replacements_(replacements) {}

    // Each root block gives its own ScriptRoot, even when the same root is named twice, and a
    // script without words gives an empty list.
    std::vector<ScriptRoot> parse() {
        std::vector<ScriptRoot> roots;
        while (position_ < tokens_.size()) {
            const Token& name = next("a root key");
            // Classes are all the registry holds here.
            ScriptRoot root;
            if (!isWord(name, "hkcr") && !isWord(name, "hkey_classes_root"))
                fail(name, "expected the root key HKCR, found '" + narrow(name.text) + "'");
            root.root = HKEY_CLASSES_ROOT;
            expect("{");
            while (!peekIs("}")) root.keys.push_back(key(next("a key or '}'"), false));
            ++position_;
            roots.push_back(std::move(root));
        }
        return roots;
    }

  private:
    [[noreturn]] static void fail(const Token& at, const std::string& what) {
        throw ScriptError(at.line, what);
    }

    int lastLine() const { return tokens_.empty() ? 1 : tokens_.back().line; }

    const Token& next(const char* expected) {
        if (position_ == tokens_.size())
            throw ScriptError(lastLine(), std::string("the script ends where ") + expected + " belongs");
        return tokens_[position_++];
    }

    // Throws at the end of the script, so the loops that wait for a '}' cannot run past the last
    // token.
    bool peekIs(std::string_view word) const {
        if (position_ == tokens_.size())
            throw ScriptError(lastLine(), "the script ends before its closing '}'");
        return isWord(tokens_[position_], word);
    }

    void expect(std::string_view word) {
        const Token& t = next(std::string(word).c_str());
        if (!isWord(t, word))
            fail(t, "expected '" + std::string(word) + "', found '" + narrow(t.text) + "'");
    }

    // The token's text with each %NAME% replaced.
    std::u16string replaced(const Token& t) const {
        std::u16string out;
        for (std::size_t i = 0; i < t.text.size(); ++i) {
            if (t.text[i] != u'%') {
                out += t.text[i];
                continue;
            }
            // With NAME replaced by x, "a%NAME%b%%" gives "axb%": the empty name between two
            // percent signs stands for one percent sign. Inserted text is not scanned again.
            const std::size_t end = t.text.find(u'%', i + 1);
            if (end == std::u16string::npos) fail(t, "a '%' without its closing '%'");
            const std::u16string_view name(t.text.data() + i + 1, end - i - 1);
            if (name.empty()) {
                out += u'%';
            } else {
                // The name is folded before the lookup, so the map's own keys must be in folded
                // form to be found.
                const auto it = replacements_.find(foldedName(narrow(name)));
                if (it == replacements_.end()) fail(t, "nothing replaces %" + narrow(name) + "%");
                out += it->second;
            }
            i = end;
        }
        return out;
    }

    std::u16string name(const Token& t) const {
        if (!t.quoted && (t.text == u"{" || t.text == u"}" || t.text == u"="))
            fail(t, "expected a name, found '" + narrow(t.text) + "'");
        // The checks run on the replaced text, so a replacement that brings in a '\' is refused
        // too; registry calls would take it as a path separator.
        std::u16string text = replaced(t);
        if (text.find(u'\\') != std::u16string::npos) fail(t, "a key's name holds no '\\'");
        checkStorable(t, text, kMaxKeyName, "key");
        return text;
    }

    // A name the registry would refuse fails here, before the script has
    // changed anything, rather than halfway through the run.
    static void checkStorable(const Token& t, std::u16string_view text, std::size_t limit,
                              const char* what) {
        if (!storableName(text, limit))
            fail(t, std::string("a ") + what + "'s name has more than " + std::to_string(limit) +
                        " characters, a line break or a broken character: '" + narrow(text) + "'");
    }

    // Reads an optional rule word, a name, an optional default value and an optional block. The
    // caller has already consumed the first token; inBlock only chooses the message for a
    // misplaced val.
    ScriptKey key(const Token& first, bool inBlock) {
        ScriptKey k;
        const Token* t = &first;
        // At most one rule is taken: the token after it is the name, even if it spells another
        // rule.
        for (const RuleName& r : kRules) {
            if (isWord(*t, r.word)) {
                k.rule = r.rule;
                t = &next("a key's name");
                break;
            }
        }
        if (isWord(*t, "val")) fail(*t, inBlock ? "a value's name is missing" : "values belong inside a key's block");
        k.name = name(*t);
        if (k.name.empty()) fail(*t, "a key's name is empty");
        // The '=' and the block are optional, so the end of the script is tested here instead of
        // through peekIs, which would throw.
        if (position_ < tokens_.size() && isWord(tokens_[position_], "=")) {
            ++position_;
            k.values.push_back(value({}));
        }
        if (position_ < tokens_.size() && isWord(tokens_[position_], "{")) {
            ++position_;
            while (!peekIs("}")) {
                const Token& inner = next("a key, a value or '}'");
                if (isWord(inner, "val")) {
                    const Token& nameToken = next("a value's name");
                    // Unlike a key's name, a value's name may hold a '\', so it does not go
                    // through name().
                    std::u16string valueName = replaced(nameToken);
                    checkStorable(nameToken, valueName, kMaxValueName, "value");
                    expect("=");
                    k.values.push_back(value(std::move(valueName)));
                } else {
                    k.subkeys.push_back(key(inner, true));
                }
            }
            ++position_;
        }
        return k;
    }

    ScriptValue value(std::u16string valueName) {
        const Token& type = next("a value's type (s, d or b)");
        const Token& data = next("a value");
        ScriptValue v{std::move(valueName), REG_SZ, {}};
        const std::u16string text = replaced(data);
        if (isWord(type, "s")) {
            if (!data.quoted) fail(data, "a string value is written in single quotes");
            // UTF-16 units are stored low byte first and closed with a two-byte NUL: 'Hi' becomes
            // 48 00 69 00 00 00.
            for (const char16_t c : text) v.data.insert(v.data.end(), {BYTE(c & 0xFF), BYTE(c >> 8)});
            v.data.insert(v.data.end(), {0, 0});
        } else if (isWord(type, "d")) {
            v.type = REG_DWORD;
            const std::string digits = narrow(text);
            // A lone "0x" is too short to count as hex; it is read as decimal, stops at the x and
            // is refused below.
            const bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
            DWORD d = 0;
            const char* start = digits.data() + (hex ? 2 : 0);
            const auto [end, ec] = std::from_chars(start, digits.data() + digits.size(), d, hex ? 16 : 10);
            // Parsing must reach the last character, so "12z" fails, as do a minus sign and
            // numbers above 32 bits.
            if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
                fail(data, "a d value is a 32-bit number, not '" + digits + "'");
            // Low byte first: 0x01020304 is stored as 04 03 02 01.
            v.data = {BYTE(d), BYTE(d >> 8), BYTE(d >> 16), BYTE(d >> 24)};
        } else if (isWord(type, "b")) {
            v.type = REG_BINARY;
            const std::string digits = narrow(text);
            // The even length keeps every pair inside the text; an empty text gives a value with
            // no bytes.
            if (!data.quoted || digits.size() % 2) fail(data, "a b value is pairs of hex digits in single quotes");
            for (std::size_t i = 0; i < digits.size(); i += 2) {
                unsigned b = 0;
                const auto [end, ec] = std::from_chars(digits.data() + i, digits.data() + i + 2, b, 16);
                // For "1g" the parser accepts the 1 and stops early, so the end position must be
                // checked as well as the error code.
                if (ec != std::errc() || end != digits.data() + i + 2)
                    fail(data, "a b value is pairs of hex digits in single quotes");
                v.data.push_back(static_cast<BYTE>(b));
            }
        } else {
            fail(type, "expected a value's type (s, d or b), found '" + narrow(type.text) + "'");
        }
        return v;
    }

    std::vector<Token> tokens_;
    std::size_t position_ = 0;
    const ScriptReplacements& replacements_;
};

}  // namespace

std::vector<ScriptRoot> parseRegistrationScript(std::u16string_view script,
                                                const ScriptReplacements& replacements) {
    return Parser(script, replacements).parse();
}

}  // namespace qf::platform
