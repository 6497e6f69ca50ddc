// The scanning engine's working form of the automaton, derived from the
// generated tables (parsing/scanner_tables.h) when the component is compiled.
// Internal to the engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parsing/scanner_tables.h"

namespace qf::scan {

// The engine's working form of the automaton. A state is the offset of its
// row, so a step is one load, and each transition carries flags about its
// target: stop (noState or a dead end: the walk ends there) and accept (the
// state accepts a rule). A scanner adds the digit-run flag in its own copy of
// the transitions (TableScanner::findDigitRuns).
struct Engine {
    static constexpr std::uint16_t stopBit = 0x8000;
    static constexpr std::uint16_t acceptBit = 0x4000;
    static constexpr std::uint16_t digitRunBit = 0x2000;
    static constexpr std::uint16_t flagBits = stopBit | acceptBit | digitRunBit;
    static constexpr std::uint16_t offsetMask = 0x1FFF;
    static constexpr int rowCount = scan::stateCount + 1;
    static constexpr int entryCount = rowCount * scan::classCount;
    static constexpr unsigned lineFeedClass = scan::scanClass[static_cast<unsigned char>('\n')];
    static_assert(entryCount <= offsetMask && scan::classCount <= 16);

    std::uint16_t next[entryCount] = {};
    // By row offset: the best rule accepted, and the classes that lead back
    // to the same state (bit k for class k).
    std::int8_t accept[entryCount] = {};
    std::uint16_t selfLoops[entryCount] = {};
    std::uint16_t start[sizeof scan::scanStart] = {};
    // Whether a start condition starts elsewhere at the start of a line.
    bool lineStartMatters = false;

    static constexpr Engine make() {
        Engine t;
        std::uint16_t flags[rowCount] = {};
        for (int s = 0; s < scan::stateCount; ++s) {
            const int row = s * scan::classCount;
            t.accept[row] = scan::scanAccept[s];
            for (int k = 0; k < scan::classCount; ++k)
                if (scan::scanNext[s][k] == s)
                    t.selfLoops[row] |= static_cast<std::uint16_t>(1u << k);
            if (scan::scanDeadEnd[s]) flags[s] |= stopBit;
            if (scan::scanAccept[s] >= 0) flags[s] |= acceptBit;
        }
        flags[scan::noState] = stopBit;
        t.accept[scan::noState * scan::classCount] = -1;
        for (int s = 0; s < rowCount; ++s)
            for (int k = 0; k < scan::classCount; ++k) {
                const int to = scan::scanNext[s][k];
                t.next[s * scan::classCount + k] =
                    static_cast<std::uint16_t>(to * scan::classCount | flags[to]);
            }
        for (std::size_t k = 0; k < sizeof scan::scanStart; ++k) {
            t.start[k] = static_cast<std::uint16_t>(scan::scanStart[k] * scan::classCount);
            if (scan::scanStart[k] != scan::scanStart[k & ~std::size_t{1}])
                t.lineStartMatters = true;
        }
        return t;
    }
};

inline constexpr Engine engine = Engine::make();

}  // namespace qf::scan
