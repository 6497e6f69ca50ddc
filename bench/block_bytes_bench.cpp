// Copying a VT_R8 array's data into a block in big-endian order, 100 MB and 1 MB: the
// element copy into a fresh buffer (as a block fills its bytes) and into a reused one,
// beside a plain loop that allocates a fresh buffer and swaps element by element, and
// memcpy as the memory-speed reference.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "bench/baselines.h"
#include "output/block_bytes.h"

namespace {

std::unique_ptr<std::byte[]> filled(std::size_t bytes) {
    auto data = std::make_unique<std::byte[]>(bytes);
    for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<std::byte>(i * 13 + 5);
    return data;
}

void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void CopyBlockElementsFreshBuffer(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    const auto source = filled(bytes);
    for (auto _ : state) {
        std::unique_ptr<std::byte[]> block(new std::byte[bytes]);
        qf::copyBlockElements(block.get(), source.get(), bytes / 8, 8, true);
        benchmark::DoNotOptimize(block.get());
        benchmark::ClobberMemory();
    }
    setBytes(state);
}

void CopyBlockElementsReusedBuffer(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    const auto source = filled(bytes);
    std::unique_ptr<std::byte[]> block(new std::byte[bytes]);
    for (auto _ : state) {
        qf::copyBlockElements(block.get(), source.get(), bytes / 8, 8, true);
        benchmark::DoNotOptimize(block.get());
        benchmark::ClobberMemory();
    }
    setBytes(state);
}

void PlainSwapLoopFreshBuffer(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    const auto source = filled(bytes);
    qf::bench::FreshBufferSwaps(state, source.get(), bytes);
}

void MemcpyReusedBuffer(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    const auto source = filled(bytes);
    std::unique_ptr<std::byte[]> block(new std::byte[bytes]);
    for (auto _ : state) {
        std::memcpy(block.get(), source.get(), bytes);
        benchmark::DoNotOptimize(block.get());
        benchmark::ClobberMemory();
    }
    setBytes(state);
}

constexpr std::int64_t oneMB = 1 << 20;
constexpr std::int64_t hundredMB = 100 << 20;

BENCHMARK(CopyBlockElementsFreshBuffer)->Arg(hundredMB)->Arg(oneMB)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainSwapLoopFreshBuffer)->Arg(hundredMB)->Arg(oneMB)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyBlockElementsReusedBuffer)->Arg(hundredMB)->Arg(oneMB)->Unit(benchmark::kMicrosecond);
BENCHMARK(MemcpyReusedBuffer)->Arg(hundredMB)->Arg(oneMB)->Unit(benchmark::kMicrosecond);

}  // namespace
