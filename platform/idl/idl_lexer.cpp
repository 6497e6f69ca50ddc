#include "idl/idl_lexer.h"

#include <cctype>

namespace qf::idl {

namespace {

bool IsIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

}  // namespace

const Token& Lexer::peek() {
    if (!peeked_) {
        ahead_ = scan();
        peeked_ = true;
    }
    return ahead_;
}

Token Lexer::next() {
    peek();
    peeked_ = false;
    return std::move(ahead_);
}

void Lexer::skipBlanks() {
    bool line_start = pos_ == 0 || src_[pos_ - 1] == '\n';
    while (pos_ < src_.size()) {
        char c = src_[pos_];
        if (c == '\n') {
            ++line_;
            ++pos_;
            line_start = true;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f') {
            ++pos_;
        } else if (c == '#' && line_start) {  // preprocessor line
            while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
        } else if (src_.substr(pos_, 2) == "//") {
            while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
        } else if (src_.substr(pos_, 2) == "/*") {
            int start = line_;
            std::size_t end = src_.find("*/", pos_ + 2);
            if (end == std::string_view::npos) throw IdlError(start, "unterminated comment");
            for (std::size_t i = pos_; i < end; ++i) line_ += src_[i] == '\n';
            pos_ = end + 2;
            line_start = false;
        } else {
            return;
        }
    }
}

Token Lexer::scan() {
    skipBlanks();
    Token t;
    t.line = line_;
    if (pos_ >= src_.size()) {
        // The end stands on the last line, not after its line feed.
        if (line_ > 1 && src_.ends_with('\n')) --t.line;
        return t;
    }
    char c = src_[pos_];
    if (IsIdentStart(c)) {
        std::size_t start = pos_;
        while (pos_ < src_.size() && IsIdentChar(src_[pos_])) ++pos_;
        t.kind = TokenKind::Identifier;
        t.text = std::string(src_.substr(start, pos_ - start));
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
        std::size_t start = pos_;
        while (pos_ < src_.size() && (IsIdentChar(src_[pos_]) || src_[pos_] == '.')) ++pos_;
        t.kind = TokenKind::Number;
        t.text = std::string(src_.substr(start, pos_ - start));
    } else if (c == '"') {
        ++pos_;
        t.kind = TokenKind::String;
        for (;;) {
            if (pos_ >= src_.size() || src_[pos_] == '\n')
                throw IdlError(t.line, "unterminated string literal");
            char s = src_[pos_++];
            if (s == '"') break;
            if (s == '\\') {
                if (pos_ >= src_.size()) throw IdlError(t.line, "unterminated string literal");
                char e = src_[pos_++];
                switch (e) {
                    case 'n':
                        s = '\n';
                        break;
                    case 't':
                        s = '\t';
                        break;
                    case '\\':
                        s = '\\';
                        break;
                    case '"':
                        s = '"';
                        break;
                    default:
                        throw IdlError(
                            t.line, std::string("unknown escape \\") + e + " in a string literal");
                }
            }
            t.text += s;
        }
    } else {
        ++pos_;
        t.kind = TokenKind::Punct;
        t.text = std::string(1, c);
    }
    return t;
}

Token Lexer::rawUntilClose() {
    peeked_ = false;  // the caller has not looked past '('
    skipBlanks();
    Token t;
    t.line = line_;
    t.kind = TokenKind::String;
    while (pos_ < src_.size() && src_[pos_] != ')' && src_[pos_] != '\n') {
        if (src_[pos_] != ' ' && src_[pos_] != '\t') t.text += src_[pos_];
        ++pos_;
    }
    return t;
}

}  // namespace qf::idl
