// The generated automaton: built again from its rules it must equal the
// tables the engine is compiled with, and it must hand out the same tokens as
// the reference automaton of the response grammar below, a 30-state table in
// packed-scanner numbering kept here as data.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <queue>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "parsing/scanner_engine.h"
#include "parsing/scanner_tables.h"
#include "parsing/tablegen/automaton_builder.h"
#include "parsing/tablegen/response_rules.h"
#include "parsing/tablegen/table_writer.h"
#include "tests/support/data_path.h"

namespace qf::test {
namespace {

TEST(ScannerTables, AreWhatTheGeneratorBuildsFromTheRules) {
    const tablegen::Grammar grammar = tablegen::responseGrammar();
    const tablegen::Automaton a = tablegen::buildAutomaton(grammar);
    ASSERT_EQ(a.classCount, scan::classCount);
    ASSERT_EQ(a.stateCount, scan::stateCount);
    ASSERT_EQ(static_cast<int>(grammar.rules.size()), scan::ruleCount);
    ASSERT_EQ(a.start.size(), sizeof scan::scanStart);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(a.classOf[b], scan::scanClass[b]) << "byte " << b;
    for (std::size_t k = 0; k < a.start.size(); ++k) EXPECT_EQ(a.start[k], scan::scanStart[k]);
    for (int s = 0; s <= scan::stateCount; ++s) {
        EXPECT_EQ(a.accept[s], scan::scanAccept[s]) << "state " << s;
        EXPECT_EQ(a.deadEnd[s], scan::scanDeadEnd[s]) << "state " << s;
        for (int k = 0; k < scan::classCount; ++k)
            EXPECT_EQ(a.next[s * scan::classCount + k], scan::scanNext[s][k])
                << "state " << s << " class " << k;
    }
    // The rule numbers the actions are looked up by.
    const std::map<std::string, int> numbered = {{"Initial", scan::Rule_Initial},
                                                 {"Integer", scan::Rule_Integer},
                                                 {"Separator", scan::Rule_Separator},
                                                 {"Real", scan::Rule_Real},
                                                 {"Exponent", scan::Rule_Exponent},
                                                 {"Newline", scan::Rule_Newline},
                                                 {"Text", scan::Rule_Text}};
    for (std::size_t r = 0; r < grammar.rules.size(); ++r)
        EXPECT_EQ(numbered.at(grammar.rules[r].name), static_cast<int>(r));
}

// The generated file itself, to the byte: the rules, the builder and the
// writer give it again.
TEST(ScannerTables, HeaderIsWhatTheGeneratorWrites) {
    const tablegen::Grammar grammar = tablegen::responseGrammar();
    std::ifstream file(dataPath("../../parsing/scanner_tables.h"), std::ios::binary);
    ASSERT_TRUE(file) << "parsing/scanner_tables.h not found from the test data folder";
    std::ostringstream held;
    held << file.rdbuf();
    std::istringstream kept(held.str());
    std::istringstream written(tablegen::tablesHeader(grammar, tablegen::buildAutomaton(grammar)));
    for (int line = 1; kept || written; ++line) {
        std::string a, b;
        std::getline(kept, a);
        std::getline(written, b);
        ASSERT_EQ(a, b) << "line " << line
                        << " differs; regenerate with parsing/tablegen/scanner_tablegen.cpp";
    }
}

// The reference automaton. Character classes: B bytes 0x00-0x09, 0x0B, 0x0C,
// 0x0E-0x20; R carriage return; L line feed; D digits; P "+"; M "-"; T ".";
// E "E" and "e"; C ","; O every other byte 0x21-0x7F; H 0x80-0xFF. State 0
// starts the initial condition, state 2 the response condition; -1 is no
// transition. accept is the best rule the state accepts, or -1.
enum RefClass { B, R, L, D, P, M, T, E, C, O, H, refClassCount };
struct RefState {
    int accept;
    int next[refClassCount];
};
// clang-format off
const RefState reference[30] = {
    /*  0 */ {-1, { 1,  1, -1,  1,  1,  1,  1,  1,  1,  1, -1}},
    /*  1 */ { 0, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    /*  2 */ {-1, { 3,  4, 10,  7,  5,  6,  9, 11,  8, 11, -1}},
    /*  3 */ { 6, { 4,  4, -1, 26, 28, 29, 27, -1, -1, -1, -1}},
    /*  4 */ {-1, { 4,  4, -1, 26, 28, 29, 27, -1, -1, -1, -1}},
    /*  5 */ { 6, {25, 25, -1, 26, -1, -1, 27, -1, -1, -1, -1}},
    /*  6 */ { 6, {25, 25, -1, 26, -1, -1, 27, -1, -1, -1, -1}},
    /*  7 */ { 1, {21, 21, -1, 20, -1, -1, 22, 13, -1, -1, -1}},
    /*  8 */ { 2, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    /*  9 */ { 6, {-1, -1, -1, 12, -1, -1, -1, -1, -1, -1, -1}},
    /* 10 */ { 5, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    /* 11 */ { 6, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    /* 12 */ { 3, {-1, -1, -1, 12, -1, -1, -1, 13, -1, -1, -1}},
    /* 13 */ {-1, {14, 14, -1, 17, 15, 16, -1, -1, -1, -1, -1}},
    /* 14 */ {-1, {14, 14, -1, 17, 15, 16, -1, -1, -1, -1, -1}},
    /* 15 */ {-1, {19, 19, -1, 17, -1, -1, -1, -1, -1, -1, -1}},
    /* 16 */ {-1, {19, 19, -1, 17, -1, -1, -1, -1, -1, -1, -1}},
    /* 17 */ { 4, {18, 18, -1, 17, -1, -1, -1, -1, -1, -1, -1}},
    /* 18 */ { 4, {18, 18, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    /* 19 */ {-1, {19, 19, -1, 17, -1, -1, -1, -1, -1, -1, -1}},
    /* 20 */ { 1, {21, 21, -1, 20, -1, -1, 22, 13, -1, -1, -1}},
    /* 21 */ { 1, {21, 21, -1, -1, -1, -1, -1, 13, -1, -1, -1}},
    /* 22 */ { 3, {24, 24, -1, 23, -1, -1, -1, 13, -1, -1, -1}},
    /* 23 */ { 3, {24, 24, -1, 23, -1, -1, -1, 13, -1, -1, -1}},
    /* 24 */ { 3, {24, 24, -1, -1, -1, -1, -1, 13, -1, -1, -1}},
    /* 25 */ {-1, {25, 25, -1, 26, -1, -1, 27, -1, -1, -1, -1}},
    /* 26 */ { 1, {21, 21, -1, 26, -1, -1, 27, 13, -1, -1, -1}},
    /* 27 */ {-1, {-1, -1, -1, 12, -1, -1, -1, -1, -1, -1, -1}},
    /* 28 */ {-1, {25, 25, -1, 26, -1, -1, 27, -1, -1, -1, -1}},
    /* 29 */ {-1, {25, 25, -1, 26, -1, -1, 27, -1, -1, -1, -1}},
};
// clang-format on
const int referenceStart[] = {0, 2};  // by condition: initial, response

RefClass refClass(int b) {
    if (b == '\n') return L;
    if (b == '\r') return R;
    if (b <= 0x20) return B;
    if (b >= '0' && b <= '9') return D;
    switch (b) {
        case '+':
            return P;
        case '-':
            return M;
        case '.':
            return T;
        case 'E':
        case 'e':
            return E;
        case ',':
            return C;
    }
    return b < 0x80 ? O : H;
}

bool referenceDeadEnd(int s) {
    for (int k = 0; k < refClassCount; ++k)
        if (reference[s].next[k] >= 0) return false;
    return true;
}

// The engine reads the best rule of each state it passes, whether a state
// can go on, and whether a byte leads nowhere. Walking both automata in step
// over every byte from their start states, these must agree in every pair of
// states reached; then every input gives the same matches.
TEST(ScannerTables, GiveTheTokensOfTheReferenceAutomaton) {
    std::map<std::pair<int, int>, bool> seen;
    std::queue<std::pair<int, int>> work;
    const int conditions[] = {scan::Start_Initial, scan::Start_Response};
    for (int c = 0; c < 2; ++c) {
        for (int lineStart = 0; lineStart < 2; ++lineStart) {
            std::pair<int, int> start{referenceStart[c],
                                      scan::scanStart[conditions[c] + lineStart]};
            if (!seen[start]) work.push(start);
            seen[start] = true;
        }
    }
    while (!work.empty()) {
        auto [ref, gen] = work.front();
        work.pop();
        ASSERT_EQ(reference[ref].accept, scan::scanAccept[gen]) << "states " << ref << ", " << gen;
        ASSERT_EQ(referenceDeadEnd(ref), scan::scanDeadEnd[gen] == 1)
            << "states " << ref << ", " << gen;
        for (int b = 0; b < 256; ++b) {
            const int refNext = reference[ref].next[refClass(b)];
            const int genNext = scan::scanNext[gen][scan::scanClass[b]];
            ASSERT_EQ(refNext < 0, genNext == scan::noState)
                << "states " << ref << ", " << gen << " byte " << b;
            if (refNext < 0) continue;
            std::pair<int, int> to{refNext, genNext};
            if (!seen[to]) work.push(to);
            seen[to] = true;
        }
    }
    // Every reference state is reached, so the whole table was compared.
    std::set<int> reached;
    for (const auto& [pair, _] : seen) reached.insert(pair.first);
    EXPECT_EQ(reached.size(), 30u);
}

// The engine's working form decodes to the generated tables.
TEST(ScannerTables, EngineFormAgreesWithTheTables) {
    using scan::Engine;
    const Engine& e = scan::engine;
    for (int s = 0; s <= scan::stateCount; ++s) {
        const int row = s * scan::classCount;
        EXPECT_EQ(e.accept[row], scan::scanAccept[s]);
        for (int k = 0; k < scan::classCount; ++k) {
            const unsigned entry = e.next[row + k];
            const int to = scan::scanNext[s][k];
            EXPECT_EQ(entry & Engine::offsetMask, static_cast<unsigned>(to * scan::classCount));
            EXPECT_EQ((entry & Engine::stopBit) != 0, to == scan::noState || scan::scanDeadEnd[to]);
            EXPECT_EQ((entry & Engine::acceptBit) != 0,
                      to != scan::noState && scan::scanAccept[to] >= 0);
        }
    }
}

}  // namespace
}  // namespace qf::test
