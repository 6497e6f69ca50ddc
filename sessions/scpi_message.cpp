#include "scpi_message.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace qf::sim {

// ---- Framing ----------------------------------------------------------------

void MessageFramer::Store(char c) {
    if (current.text.size() < kMaxMessage)
        current.text.push_back(c);
    else
        current.overflowed = true;
}

void MessageFramer::Reset() {
    state = State::Text;
    current = Message();
}

void MessageFramer::Feed(std::string_view bytes, const std::function<void(Message&&)>& complete) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (state == State::BlockData) {
            // Block data goes through in bulk: a line feed inside it ends nothing.
            const std::size_t n = std::min(blockLeft, bytes.size() - i);
            const std::size_t room = kMaxMessage - std::min(kMaxMessage, current.text.size());
            current.text.append(bytes.substr(i, std::min(n, room)));
            if (n > room) current.overflowed = true;
            blockLeft -= n;
            i += n;
            if (blockLeft == 0) state = State::Text;
            continue;
        }
        const char c = bytes[i];
        switch (state) {
            case State::BlockDigitCount:
                if (c >= '1' && c <= '9') {
                    Store(c);
                    lengthDigits = static_cast<std::size_t>(c - '0');
                    blockLeft = 0;
                    state = State::BlockLength;
                    ++i;
                    continue;
                }
                if (c == '0') {
                    Store(c);
                    state = State::Indefinite;
                    ++i;
                    continue;
                }
                state = State::Text;  // not a block ("#H1F"): read c as text
                continue;
            case State::BlockLength:
                if (c >= '0' && c <= '9') {
                    Store(c);
                    blockLeft = blockLeft * 10 + static_cast<std::size_t>(c - '0');
                    ++i;
                    if (--lengthDigits == 0) state = blockLeft ? State::BlockData : State::Text;
                    continue;
                }
                state = State::Text;  // a broken header: the parser reports it
                continue;
            case State::Quoted:
                Store(c);
                if (c == quote) state = State::Text;
                if (c != '\n') {
                    ++i;
                    continue;
                }
                // An unclosed string still ends at the line end.
                current.text.pop_back();
                break;
            default:
                break;
        }
        ++i;
        if (c == '\n') {
            if (state == State::Text && !current.text.empty() && current.text.back() == '\r')
                current.text.pop_back();
            state = State::Text;
            Message done = std::move(current);
            current = Message();
            complete(std::move(done));
            continue;
        }
        Store(c);
        if (state != State::Text) continue;  // indefinite block data
        if (c == '"' || c == '\'') {
            state = State::Quoted;
            quote = c;
        } else if (c == '#') {
            state = State::BlockDigitCount;
        }
    }
}

// ---- Parsing ------------------------------------------------------------------

namespace {

using namespace scpi_error;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}
bool IsAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsWordChar(char c) {
    return IsAlpha(c) || IsDigit(c) || c == '_';
}
std::string Upper(std::string_view s) {
    std::string u(s);
    std::transform(u.begin(), u.end(), u.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return u;
}

class Parser {
  public:
    explicit Parser(std::string_view text) : text(text) {}

    ParsedMessage Run() {
        ParsedMessage out;
        for (;;) {
            SkipSpace();
            if (AtEnd()) break;
            Unit unit;
            if (int e = Header(unit); e != 0) {
                out.error = e;
                break;
            }
            if (int e = Parameters(unit); e != 0) {
                out.error = e;
                break;
            }
            out.units.push_back(std::move(unit));
            if (AtEnd()) break;
            ++p;  // the ';'
        }
        return out;
    }

  private:
    bool AtEnd() const { return p >= text.size(); }
    char Peek() const { return AtEnd() ? '\0' : text[p]; }
    void SkipSpace() {
        while (!AtEnd() && IsSpace(text[p])) ++p;
    }
    int Bad() const {
        const unsigned char c = static_cast<unsigned char>(Peek());
        return c < 0x20 || c > 0x7E ? kInvalidCharacter : kSyntaxError;
    }
    std::string Word() {
        const std::size_t start = p;
        while (!AtEnd() && IsWordChar(text[p])) ++p;
        return Upper(text.substr(start, p - start));
    }

    int Header(Unit& unit) {
        if (Peek() == '*') {
            ++p;
            unit.common = true;
            if (!IsAlpha(Peek())) return Bad();
            unit.mnemonics.push_back("*" + Word());
        } else {
            if (Peek() == ':') {
                unit.rooted = true;
                ++p;
            }
            for (;;) {
                if (!IsAlpha(Peek())) return Bad();
                unit.mnemonics.push_back(Word());
                if (Peek() != ':') break;
                ++p;
            }
        }
        if (Peek() == '?') {
            unit.query = true;
            ++p;
        }
        const char next = Peek();
        return AtEnd() || next == ';' || IsSpace(next) ? 0 : Bad();
    }

    int Parameters(Unit& unit) {
        SkipSpace();
        if (AtEnd() || Peek() == ';') return 0;
        for (;;) {
            Parameter parameter{Parameter::Kind::Number, {}, 0};
            if (int e = One(parameter); e != 0) return e;
            unit.parameters.push_back(std::move(parameter));
            SkipSpace();
            if (AtEnd() || Peek() == ';') return 0;
            if (Peek() != ',') return Bad();
            ++p;
            SkipSpace();
            if (AtEnd() || Peek() == ';' || Peek() == ',') return kMissingParameter;
        }
    }

    int One(Parameter& out) {
        const char c = Peek();
        if (c == '"' || c == '\'') return String(out, c);
        if (c == '#' && p + 1 < text.size() && IsDigit(text[p + 1])) return Block(out);
        if (c == '#') return NonDecimal(out);
        if (IsDigit(c) || c == '+' || c == '-' || c == '.') return Number(out);
        if (IsAlpha(c)) {
            out.kind = Parameter::Kind::Characters;
            out.text = Word();
            return 0;
        }
        return Bad();
    }

    int String(Parameter& out, char quote) {
        out.kind = Parameter::Kind::String;
        ++p;
        for (;;) {
            if (AtEnd()) return kInvalidStringData;
            const char c = text[p++];
            if (c == quote) {
                if (Peek() != quote) return 0;
                ++p;  // a doubled quote stands for one
            }
            out.text.push_back(c);
        }
    }

    int Block(Parameter& out) {
        out.kind = Parameter::Kind::Block;
        const std::size_t digits = static_cast<std::size_t>(text[p + 1] - '0');
        p += 2;
        if (digits == 0) {  // indefinite: the rest of the message
            out.text = text.substr(p);
            p = text.size();
            return 0;
        }
        if (text.size() - p < digits) return kInvalidBlockData;
        std::size_t length = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            if (!IsDigit(text[p + i])) return kInvalidBlockData;
            length = length * 10 + static_cast<std::size_t>(text[p + i] - '0');
        }
        p += digits;
        if (text.size() - p < length) return kInvalidBlockData;
        out.text = text.substr(p, length);
        p += length;
        return 0;
    }

    int NonDecimal(Parameter& out) {
        const char radixLetter = static_cast<char>(
            std::toupper(static_cast<unsigned char>(text.size() > p + 1 ? text[p + 1] : ' ')));
        const int base = radixLetter == 'H'   ? 16
                         : radixLetter == 'Q' ? 8
                         : radixLetter == 'B' ? 2
                                              : 0;
        if (base == 0) return kNumericDataError;
        p += 2;
        unsigned long long value = 0;
        const auto [end, ec] =
            std::from_chars(text.data() + p, text.data() + text.size(), value, base);
        if (ec != std::errc() || end == text.data() + p) return kNumericDataError;
        p = static_cast<std::size_t>(end - text.data());
        out.number = static_cast<double>(value);
        out.text = std::to_string(value);
        return Terminated() ? 0 : kNumericDataError;
    }

    int Number(Parameter& out) {
        const std::size_t start = p;
        const bool negative = Peek() == '-';
        if (Peek() == '+' || Peek() == '-') ++p;
        double value = 0;
        const auto [end, ec] = std::from_chars(text.data() + p, text.data() + text.size(), value);
        if (ec != std::errc() || !(IsDigit(text[p]) || text[p] == '.')) return kNumericDataError;
        p = static_cast<std::size_t>(end - text.data());
        out.number = negative ? -value : value;
        out.text = text.substr(start, p - start);
        return Terminated() ? 0 : kNumericDataError;
    }

    bool Terminated() {
        const char c = Peek();
        return AtEnd() || IsSpace(c) || c == ',' || c == ';';
    }

    std::string_view text;
    std::size_t p = 0;
};

}  // namespace

ParsedMessage ParseMessage(std::string_view text) {
    return Parser(text).Run();
}

}  // namespace qf::sim
