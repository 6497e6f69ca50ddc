// A C++ locale with a decimal comma and digit grouping, as a German one has,
// built from the classic locale so that it is there on every machine (an
// installed locale may not be).
#pragma once

#include <locale>
#include <string>

namespace qf::test {

struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

inline std::locale CommaLocale() {
    return std::locale(std::locale::classic(), new CommaPunct);
}

// An installed decimal-comma C locale as setlocale names it on this system.
#ifdef _WIN32
inline constexpr const char* kDecimalCommaLocaleName = "German_Germany.1252";
#else
inline constexpr const char* kDecimalCommaLocaleName = "de_DE.UTF-8";
#endif

}  // namespace qf::test
