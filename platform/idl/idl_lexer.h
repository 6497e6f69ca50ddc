// Tokens of the IDL dialect the type-library compiler reads: identifiers,
// numbers, string literals and punctuation, each with its line. Comments and
// preprocessor lines are skipped.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qf::idl {

// A compile failure at a line of the source.
class IdlError : public std::runtime_error {
  public:
    IdlError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
    int line() const { return line_; }

  private:
    int line_;
};

enum class TokenKind { End, Identifier, Number, String, Punct };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;  // a string literal without its quotes, escapes resolved
    int line = 1;
};

class Lexer {
  public:
    explicit Lexer(std::string_view source) : src_(source) {}

    const Token& peek();
    Token next();
    // The raw characters up to (not including) the next ')' on this line or
    // later, stripped of blanks: for uuid(...), whose digits are no tokens.
    Token rawUntilClose();
    int line() const { return line_; }

  private:
    void skipBlanks();
    Token scan();

    std::string_view src_;
    std::size_t pos_ = 0;
    int line_ = 1;
    bool peeked_ = false;
    Token ahead_;
};

}  // namespace qf::idl
