// Builds the scanner's automaton from its rules: patterns over byte sets,
// Thompson construction, character classes, subset construction, minimisation
// and a deterministic numbering of the states. The table generator prints the
// result; the scanner tests build it again and compare it with the tables the
// engine is compiled with.
//
// Not part of the component: nothing under parsing/tablegen is compiled into it.
#pragma once

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <map>
#include <queue>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qf::tablegen {

using ByteSet = std::bitset<256>;

inline ByteSet bytes(unsigned first, unsigned last) {
    ByteSet s;
    for (unsigned b = first; b <= last; ++b) s.set(b);
    return s;
}
inline ByteSet byte(unsigned char b) {
    return bytes(b, b);
}
inline ByteSet anyOf(const std::string& chars) {
    ByteSet s;
    for (unsigned char c : chars) s.set(c);
    return s;
}

// A regular pattern over bytes. Values are small trees shared by copy.
struct Pattern {
    enum Kind { Set, Sequence, Alternative, Star };
    Kind kind = Sequence;
    ByteSet set;
    std::vector<Pattern> parts;
};

inline Pattern set(const ByteSet& s) {
    return {Pattern::Set, s, {}};
}
inline Pattern empty() {
    return {Pattern::Sequence, {}, {}};
}
inline Pattern operator+(Pattern a, Pattern b) {
    return {Pattern::Sequence, {}, {a, b}};
}
inline Pattern operator|(Pattern a, Pattern b) {
    return {Pattern::Alternative, {}, {a, b}};
}
inline Pattern star(Pattern a) {
    return {Pattern::Star, {}, {a}};
}
inline Pattern plus(Pattern a) {
    return a + star(a);
}
inline Pattern optional(Pattern a) {
    return a | empty();
}

struct Rule {
    std::string name;       // becomes Rule_<name>
    std::string condition;  // the start condition it belongs to
    Pattern pattern;
    std::string comment;  // the pattern as a reader would write it
};

struct Grammar {
    // Start conditions in the order of their numbers; condition k is started
    // by the start-table entries 2k (not at a line start) and 2k + 1.
    std::vector<std::string> conditions;
    std::vector<Rule> rules;  // rule number = position; lower numbers win ties
};

// The generated tables, dense over character classes.
struct Automaton {
    int classCount = 0;
    int stateCount = 0;                   // states 0 .. stateCount - 1; noState = stateCount
    std::vector<std::uint8_t> classOf;    // 256 entries
    std::vector<std::string> classBytes;  // readable description per class
    std::vector<std::uint8_t> next;       // (stateCount + 1) * classCount
    std::vector<std::int8_t> accept;      // stateCount + 1; best rule or -1
    std::vector<std::uint8_t> deadEnd;    // stateCount + 1; 1 when no transition leaves
    std::vector<std::uint8_t> start;      // 2 per condition
};

namespace detail {

struct Nfa {
    struct State {
        std::vector<int> epsilon;
        std::vector<std::pair<ByteSet, int>> edges;
        int rule = -1;  // accepting for this rule
    };
    std::vector<State> states;

    int add() {
        states.emplace_back();
        return static_cast<int>(states.size()) - 1;
    }
    // Thompson construction: returns (entry, exit).
    std::pair<int, int> build(const Pattern& p) {
        int in = add();
        int out = add();
        switch (p.kind) {
            case Pattern::Set:
                states[in].edges.emplace_back(p.set, out);
                break;
            case Pattern::Sequence: {
                int at = in;
                for (const Pattern& part : p.parts) {
                    auto [a, b] = build(part);
                    states[at].epsilon.push_back(a);
                    at = b;
                }
                states[at].epsilon.push_back(out);
                break;
            }
            case Pattern::Alternative:
                for (const Pattern& part : p.parts) {
                    auto [a, b] = build(part);
                    states[in].epsilon.push_back(a);
                    states[b].epsilon.push_back(out);
                }
                break;
            case Pattern::Star: {
                auto [a, b] = build(p.parts.at(0));
                states[in].epsilon.push_back(a);
                states[in].epsilon.push_back(out);
                states[b].epsilon.push_back(a);
                states[b].epsilon.push_back(out);
                break;
            }
        }
        return {in, out};
    }
    std::set<int> closure(std::set<int> s) const {
        std::vector<int> work(s.begin(), s.end());
        while (!work.empty()) {
            int n = work.back();
            work.pop_back();
            for (int e : states[n].epsilon)
                if (s.insert(e).second) work.push_back(e);
        }
        return s;
    }
};

inline void collectSets(const Pattern& p, std::vector<ByteSet>& out) {
    if (p.kind == Pattern::Set) out.push_back(p.set);
    for (const Pattern& part : p.parts) collectSets(part, out);
}

inline std::string describeBytes(const std::vector<unsigned>& members) {
    std::string s;
    auto name = [](unsigned b) {
        char buf[8];
        if (b > 0x20 && b < 0x7F && b != '\\')
            std::snprintf(buf, sizeof buf, "%c", static_cast<char>(b));
        else
            std::snprintf(buf, sizeof buf, "0x%02X", b);
        return std::string(buf);
    };
    for (std::size_t i = 0; i < members.size();) {
        std::size_t j = i;
        while (j + 1 < members.size() && members[j + 1] == members[j] + 1) ++j;
        if (!s.empty()) s += ' ';
        s += name(members[i]);
        if (j > i) s += (j == i + 1 ? " " : "-") + name(members[j]);
        i = j + 1;
    }
    return s;
}

}  // namespace detail

inline Automaton buildAutomaton(const Grammar& g) {
    using detail::Nfa;
    Automaton a;

    // Character classes: bytes that no rule set tells apart share a class.
    // Classes are numbered in the order of their smallest byte.
    std::vector<ByteSet> sets;
    for (const Rule& r : g.rules) detail::collectSets(r.pattern, sets);
    std::map<std::vector<bool>, int> signatureClass;
    a.classOf.assign(256, 0);
    std::vector<std::vector<unsigned>> members;
    for (unsigned b = 0; b < 256; ++b) {
        std::vector<bool> signature;
        for (const ByteSet& s : sets) signature.push_back(s.test(b));
        auto [it, fresh] = signatureClass.emplace(signature, static_cast<int>(members.size()));
        if (fresh) members.emplace_back();
        members[it->second].push_back(b);
        a.classOf[b] = static_cast<std::uint8_t>(it->second);
    }
    a.classCount = static_cast<int>(members.size());
    for (const auto& m : members) a.classBytes.push_back(detail::describeBytes(m));

    // One NFA for all rules, with one entry state per start condition.
    Nfa nfa;
    std::vector<int> conditionEntry;
    for (std::size_t c = 0; c < g.conditions.size(); ++c) conditionEntry.push_back(nfa.add());
    for (std::size_t r = 0; r < g.rules.size(); ++r) {
        const Rule& rule = g.rules[r];
        auto cond = std::find(g.conditions.begin(), g.conditions.end(), rule.condition);
        auto [in, out] = nfa.build(rule.pattern);
        nfa.states[conditionEntry[cond - g.conditions.begin()]].epsilon.push_back(in);
        nfa.states[out].rule = static_cast<int>(r);
    }

    // Subset construction over classes. Subset 0 is the empty set: no match.
    std::vector<std::set<int>> subsets{{}};
    std::map<std::set<int>, int> subsetId{{{}, 0}};
    auto idOf = [&](std::set<int> s) {
        auto [it, fresh] = subsetId.emplace(s, static_cast<int>(subsets.size()));
        if (fresh) subsets.push_back(std::move(s));
        return it->second;
    };
    std::vector<int> startSubset;
    for (int e : conditionEntry) startSubset.push_back(idOf(nfa.closure({e})));
    std::vector<std::vector<int>> move;
    for (std::size_t d = 0; d < subsets.size(); ++d) {
        std::vector<int> row(a.classCount);
        for (int k = 0; k < a.classCount; ++k) {
            unsigned representative = members[k].front();
            std::set<int> target;
            for (int n : subsets[d])
                for (const auto& [bs, to] : nfa.states[n].edges)
                    if (bs.test(representative)) target.insert(to);
            row[k] = target.empty() ? 0 : idOf(nfa.closure(target));
        }
        move.push_back(row);
    }
    std::vector<int> bestRule(subsets.size(), -1);
    for (std::size_t d = 0; d < subsets.size(); ++d)
        for (int n : subsets[d])
            if (nfa.states[n].rule >= 0 && (bestRule[d] < 0 || nfa.states[n].rule < bestRule[d]))
                bestRule[d] = nfa.states[n].rule;

    // Minimisation by partition refinement. Only the best rule of a state
    // matters to the engine, so states that differ in lesser rules merge. The
    // empty subset keeps a block of its own, so that "no transition" stays
    // exactly where it was.
    std::vector<int> block(subsets.size());
    for (std::size_t d = 0; d < subsets.size(); ++d) block[d] = d == 0 ? 0 : 2 + bestRule[d];
    for (;;) {
        std::map<std::vector<int>, int> signatureBlock;
        std::vector<int> refined(subsets.size());
        for (std::size_t d = 0; d < subsets.size(); ++d) {
            std::vector<int> signature{block[d]};
            for (int k = 0; k < a.classCount; ++k) signature.push_back(block[move[d][k]]);
            refined[d] = signatureBlock.emplace(signature, static_cast<int>(signatureBlock.size()))
                             .first->second;
        }
        std::set<int> before(block.begin(), block.end()), after(refined.begin(), refined.end());
        block = refined;
        if (before.size() == after.size()) break;
    }

    // Number the states breadth first from the start states, in condition
    // order; the block of the empty subset becomes noState.
    std::map<int, int> number;
    std::vector<int> blockOfNumber;
    std::queue<int> work;
    auto visit = [&](int d) {
        int b = block[d];
        if (b == block[0] || number.count(b)) return;
        number[b] = static_cast<int>(blockOfNumber.size());
        blockOfNumber.push_back(d);
        work.push(d);
    };
    for (int s : startSubset) visit(s);
    while (!work.empty()) {
        int d = work.front();
        work.pop();
        for (int k = 0; k < a.classCount; ++k) visit(move[d][k]);
    }
    a.stateCount = static_cast<int>(blockOfNumber.size());
    const int noState = a.stateCount;
    auto stateOf = [&](int d) { return block[d] == block[0] ? noState : number.at(block[d]); };

    a.next.assign((a.stateCount + 1) * a.classCount, static_cast<std::uint8_t>(noState));
    a.accept.assign(a.stateCount + 1, -1);
    a.deadEnd.assign(a.stateCount + 1, 1);
    for (int s = 0; s < a.stateCount; ++s) {
        int d = blockOfNumber[s];
        a.accept[s] = static_cast<std::int8_t>(bestRule[d]);
        for (int k = 0; k < a.classCount; ++k) {
            int to = stateOf(move[d][k]);
            a.next[s * a.classCount + k] = static_cast<std::uint8_t>(to);
            if (to != noState) a.deadEnd[s] = 0;
        }
    }
    // No rule is anchored at a line start, so both entries of a condition agree.
    for (int s : startSubset) {
        a.start.push_back(static_cast<std::uint8_t>(stateOf(s)));
        a.start.push_back(static_cast<std::uint8_t>(stateOf(s)));
    }
    return a;
}

}  // namespace qf::tablegen
