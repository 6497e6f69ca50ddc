// Reading the files of recorded platform answers under tests/data/oracle: one
// case per line, the case's input, "=>", then the platform's answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qf::test {

// The case lines of an oracle file (comments and blank lines dropped).
std::vector<std::string> oracleLines(const std::string& path);

// Splits text into tokens at blanks; a "quoted" or L"quoted" string is one token.
std::vector<std::string> oracleTokens(std::string_view text);

// The bytes of a "quoted" token: \" \\ \n \r \t \0 and \xHH escapes.
std::string oracleBytes(std::string_view quoted);
// The UTF-16 units of a "quoted" (or L"quoted") token: as oracleBytes, plus \uXXXX.
std::u16string oracleUnits(std::string_view quoted);

// A decimal or 0x-hexadecimal integer, with an optional minus sign.
std::int64_t oracleInteger(std::string_view text);

// The escaped form oracle files use for bytes, to show differences readably.
std::string oracleEscape(std::string_view bytes);

}  // namespace qf::test
