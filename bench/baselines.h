// The plain loops the members and their parts are measured beside, each written
// once so that every program's baseline is the same code:
// - FromCharsLoop: std::from_chars over the real list text, the floor for
//   turning that text into doubles;
// - ToCharsGeneral15Loop: std::to_chars in the general form at precision 15 of
//   the mixed values into one buffer, the floor for writing them;
// - SwapLoop and FreshBufferSwaps: eight-byte elements byte-swapped into
//   another buffer, the floor for a big-endian block of doubles.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/mixed_values.h"
#include "bench/real_list_text.h"

namespace qf::bench {

// On a shared machine the fastest of several repetitions is the steadiest
// figure: run with --benchmark_repetitions=N for it.
inline double Fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

inline void FromCharsLoop(benchmark::State& state) {
    const std::string& text = realListText();
    for (auto _ : state) {
        const char* p = text.data();
        const char* end = p + text.size();
        double sum = 0;
        int count = 0;
        while (p < end) {
            double v;
            auto r = std::from_chars(p, end, v);
            if (r.ec != std::errc()) break;
            sum += v;
            ++count;
            p = r.ptr + 1;  // the separator, or the final line feed
        }
        benchmark::DoNotOptimize(sum);
        if (count != realListCount) state.SkipWithError("the loop lost values");
    }
    state.SetItemsProcessed(state.iterations() * realListCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

inline void ToCharsGeneral15Loop(benchmark::State& state) {
    const std::vector<double>& values = mixedValues();
    // The longest text, "-d.dddddddddddddde-308" (15 digits), is 22 characters.
    const std::size_t size = values.size() * 24;
    auto buffer = std::make_unique<char[]>(size);
    for (auto _ : state) {
        char* p = buffer.get();
        char* const end = buffer.get() + size;
        for (double v : values) p = std::to_chars(p, end, v, std::chars_format::general, 15).ptr;
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

// bytes bytes (a multiple of 8) of in into out, each eight-byte element reversed.
inline void SwapLoop(std::byte* out, const std::byte* in, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, in + i, 8);
        w = __builtin_bswap64(w);
        std::memcpy(out + i, &w, 8);
    }
}

// Each iteration allocates a fresh buffer of bytes and swaps source into it.
inline void FreshBufferSwaps(benchmark::State& state, const std::byte* source, std::size_t bytes) {
    for (auto _ : state) {
        std::unique_ptr<std::byte[]> block(new std::byte[bytes]);
        SwapLoop(block.get(), source, bytes);
        benchmark::DoNotOptimize(block.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

}  // namespace qf::bench
