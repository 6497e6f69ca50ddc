// Prints parsing/scanner_tables.h, the automaton of the response grammar.
//
//   c++ -std=c++20 -I. -o build/scanner_tablegen parsing/tablegen/scanner_tablegen.cpp
//   build/scanner_tablegen > parsing/scanner_tables.h
//
// The parsing tests write the header again from the same rules and fail when
// the file no longer matches them.
#include <cstdio>

#include "parsing/tablegen/automaton_builder.h"
#include "parsing/tablegen/response_rules.h"
#include "parsing/tablegen/table_writer.h"

int main() {
    using namespace qf::tablegen;
    const Grammar g = responseGrammar();
    std::fputs(tablesHeader(g, buildAutomaton(g)).c_str(), stdout);
    return 0;
}
