#include "scpi_message.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace qf::sim {

// ---- Framing ----------------------------------------------------------------

void MessageFramer::store(char c) {
    if (current_.text.size() < maxMessage_)
        current_.text.push_back(c);
    else
        current_.overflowed = true;
}

void MessageFramer::reset() {
    state_ = State::Text;
    current_ = Message();
}

void MessageFramer::feed(std::string_view bytes, const std::function<void(Message&&)>& complete) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (state_ == State::BlockData) {
            // Block data goes through in bulk: a line feed inside it ends nothing.
            const std::size_t n = std::min(blockLeft_, bytes.size() - i);
            const std::size_t room = maxMessage_ - std::min(maxMessage_, current_.text.size());
            current_.text.append(bytes.substr(i, std::min(n, room)));
            if (n > room) current_.overflowed = true;
            blockLeft_ -= n;
            i += n;
            if (blockLeft_ == 0) state_ = State::Text;
            continue;
        }
        const char c = bytes[i];
        switch (state_) {
            case State::BlockDigitCount:
                if (c >= '1' && c <= '9') {
                    store(c);
                    lengthDigits_ = static_cast<std::size_t>(c - '0');
                    blockLeft_ = 0;
                    state_ = State::BlockLength;
                    ++i;
                    continue;
                }
                if (c == '0') {
                    store(c);
                    state_ = State::Indefinite;
                    ++i;
                    continue;
                }
                state_ = State::Text;  // not a block ("#H1F"): read c as text
                continue;
            case State::BlockLength:
                if (c >= '0' && c <= '9') {
                    store(c);
                    blockLeft_ = blockLeft_ * 10 + static_cast<std::size_t>(c - '0');
                    ++i;
                    if (--lengthDigits_ == 0) state_ = blockLeft_ ? State::BlockData : State::Text;
                    continue;
                }
                state_ = State::Text;  // a broken header: the parser reports it
                continue;
            case State::Quoted:
                store(c);
                if (c == quote_) state_ = State::Text;
                if (c != '\n') {
                    ++i;
                    continue;
                }
                // An unclosed string still ends at the line end.
                current_.text.pop_back();
                break;
            default:
                break;
        }
        ++i;
        if (c == '\n') {
            if (state_ == State::Text && !current_.text.empty() && current_.text.back() == '\r')
                current_.text.pop_back();
            state_ = State::Text;
            Message done = std::move(current_);
            current_ = Message();
            complete(std::move(done));
            continue;
        }
        store(c);
        if (state_ != State::Text) continue;  // indefinite block data
        if (c == '"' || c == '\'') {
            state_ = State::Quoted;
            quote_ = c;
        } else if (c == '#') {
            state_ = State::BlockDigitCount;
        }
    }
}

// ---- Parsing ------------------------------------------------------------------

namespace {

using namespace scpi_error;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}
bool isAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isWordChar(char c) {
    return isAlpha(c) || isDigit(c) || c == '_';
}
std::string upper(std::string_view s) {
    std::string u(s);
    std::transform(u.begin(), u.end(), u.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return u;
}

class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    int run(const std::function<void(Unit&&)>& each) {
        for (;;) {
            skipSpace();
            if (atEnd()) return 0;
            Unit unit;
            if (int e = header(unit); e != 0) return e;
            if (int e = parameters(unit); e != 0) return e;
            each(std::move(unit));
            if (atEnd()) return 0;
            ++p_;  // the ';'
        }
    }

  private:
    bool atEnd() const { return p_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[p_]; }
    void skipSpace() {
        while (!atEnd() && isSpace(text_[p_])) ++p_;
    }
    int bad() const {
        const unsigned char c = static_cast<unsigned char>(peek());
        return c < 0x20 || c > 0x7E ? invalidCharacter : syntaxError;
    }
    std::string word() {
        const std::size_t start = p_;
        while (!atEnd() && isWordChar(text_[p_])) ++p_;
        return upper(text_.substr(start, p_ - start));
    }

    int header(Unit& unit) {
        if (peek() == '*') {
            ++p_;
            unit.common = true;
            if (!isAlpha(peek())) return bad();
            unit.mnemonics.push_back("*" + word());
        } else {
            if (peek() == ':') {
                unit.rooted = true;
                ++p_;
            }
            for (;;) {
                if (!isAlpha(peek())) return bad();
                unit.mnemonics.push_back(word());
                if (peek() != ':') break;
                ++p_;
            }
        }
        if (peek() == '?') {
            unit.query = true;
            ++p_;
        }
        const char next = peek();
        return atEnd() || next == ';' || isSpace(next) ? 0 : bad();
    }

    int parameters(Unit& unit) {
        skipSpace();
        if (atEnd() || peek() == ';') return 0;
        for (;;) {
            Parameter parameter{Parameter::Kind::Number, {}, 0};
            if (int e = one(parameter); e != 0) return e;
            unit.parameters.push_back(std::move(parameter));
            skipSpace();
            if (atEnd() || peek() == ';') return 0;
            if (peek() != ',') return bad();
            ++p_;
            skipSpace();
            if (atEnd() || peek() == ';' || peek() == ',') return missingParameter;
        }
    }

    int one(Parameter& out) {
        const char c = peek();
        if (c == '"' || c == '\'') return string(out, c);
        if (c == '#' && p_ + 1 < text_.size() && isDigit(text_[p_ + 1])) return block(out);
        if (c == '#') return nonDecimal(out);
        if (isDigit(c) || c == '+' || c == '-' || c == '.') return number(out);
        if (isAlpha(c)) {
            out.kind = Parameter::Kind::Characters;
            out.text = word();
            return 0;
        }
        return bad();
    }

    int string(Parameter& out, char quote) {
        out.kind = Parameter::Kind::String;
        ++p_;
        for (;;) {
            if (atEnd()) return invalidStringData;
            const char c = text_[p_++];
            if (c == quote) {
                if (peek() != quote) return 0;
                ++p_;  // a doubled quote stands for one
            }
            out.text.push_back(c);
        }
    }

    int block(Parameter& out) {
        out.kind = Parameter::Kind::Block;
        const std::size_t digits = static_cast<std::size_t>(text_[p_ + 1] - '0');
        p_ += 2;
        if (digits == 0) {  // indefinite: the rest of the message
            out.text = text_.substr(p_);
            p_ = text_.size();
            return 0;
        }
        if (text_.size() - p_ < digits) return invalidBlockData;
        std::size_t length = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            if (!isDigit(text_[p_ + i])) return invalidBlockData;
            length = length * 10 + static_cast<std::size_t>(text_[p_ + i] - '0');
        }
        p_ += digits;
        if (text_.size() - p_ < length) return invalidBlockData;
        out.text = text_.substr(p_, length);
        p_ += length;
        return 0;
    }

    int nonDecimal(Parameter& out) {
        const char radixLetter = static_cast<char>(
            std::toupper(static_cast<unsigned char>(text_.size() > p_ + 1 ? text_[p_ + 1] : ' ')));
        const int base = radixLetter == 'H'   ? 16
                         : radixLetter == 'Q' ? 8
                         : radixLetter == 'B' ? 2
                                              : 0;
        if (base == 0) return numericDataError;
        p_ += 2;
        unsigned long long value = 0;
        const auto [end, ec] =
            std::from_chars(text_.data() + p_, text_.data() + text_.size(), value, base);
        if (ec != std::errc() || end == text_.data() + p_) return numericDataError;
        p_ = static_cast<std::size_t>(end - text_.data());
        out.number = static_cast<double>(value);
        out.text = std::to_string(value);
        return terminated() ? 0 : numericDataError;
    }

    int number(Parameter& out) {
        const std::size_t start = p_;
        const bool negative = peek() == '-';
        if (peek() == '+' || peek() == '-') ++p_;
        double value = 0;
        const auto [end, ec] =
            std::from_chars(text_.data() + p_, text_.data() + text_.size(), value);
        if (ec != std::errc() || !(isDigit(text_[p_]) || text_[p_] == '.')) return numericDataError;
        p_ = static_cast<std::size_t>(end - text_.data());
        out.number = negative ? -value : value;
        out.text = text_.substr(start, p_ - start);
        return terminated() ? 0 : numericDataError;
    }

    bool terminated() {
        const char c = peek();
        return atEnd() || isSpace(c) || c == ',' || c == ';';
    }

    std::string_view text_;
    std::size_t p_ = 0;
};

}  // namespace

int parseMessage(std::string_view text, const std::function<void(Unit&&)>& each) {
    return Parser(text).run(each);
}

}  // namespace qf::sim
