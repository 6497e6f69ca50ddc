// Reading the files of recorded platform answers under tests/data/oracle: one
// case per line, the case's input, "=>", then the platform's answer. Every file
// writes strings, integers and groups the same way; this is the one reader and
// escaper of that notation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qf::test {

// The case lines of an oracle file (comments and blank lines dropped).
std::vector<std::string> oracleLines(const std::string& path);

// Splits off the next token of rest: a "quoted" or L"quoted" string, a [...] or
// {...} group (nested, quotes respected), or a run of non-blank characters.
// Empty at the end of the text.
std::string nextOracleToken(std::string_view& rest);
// All the tokens of text.
std::vector<std::string> oracleTokens(std::string_view text);

// The contents of a "quoted" token (no L prefix): \" \\ \n \r \t \0 and \xHH
// escapes, and in UTF-16 also \uXXXX and raw UTF-8. False when the token is not
// one well-formed quoted string.
bool decodeOracleString(std::string_view quoted, std::string& bytes);
bool decodeOracleString(std::string_view quoted, std::u16string& units);

// The same, for tokens known to be well formed (a malformed one throws).
std::string oracleBytes(std::string_view quoted);
// Takes a "quoted" or L"quoted" token.
std::u16string oracleUnits(std::string_view quoted);

// A decimal or 0x-hexadecimal integer with an optional sign; hexadecimal is a bit
// pattern (0xFFFFFFFFFFFFFFFF is -1). False when the text is not one.
bool parseOracleInteger(std::string_view text, std::int64_t& value);
// The same, for integers known to be well formed (a malformed one throws).
std::int64_t oracleInteger(std::string_view text);

// The escaped form oracle files use, to show differences readably: printable
// ASCII as it is, the escapes above, other bytes as \xHH and other UTF-16 units
// as \uXXXX.
std::string oracleEscape(std::string_view bytes);
std::string oracleEscape(std::u16string_view units);

}  // namespace qf::test
