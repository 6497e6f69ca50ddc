// The read members as a client calls them, over an in-memory resource that
// serves a prepared response in chunks of the size the read buffer asks for,
// each beside its baseline:
// - ReadList of 1,000,000 NumberType_R8 values written with 15 significant
//   digits, beside a std::from_chars loop over the same text (the target: at
//   most 1.3 times the loop);
// - ReadIEEEBlock of a 100 MB VT_R8 block with BigEndian true, beside a loop
//   that allocates a fresh buffer of the same size and byte-swaps the data
//   into it (the target: at most 1.2 times the loop).
// Both members also run with a read buffer of 64 KiB. The counter
// "allocations" is the number of operator new calls per member call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/baselines.h"
#include "bench/prepared_resource.h"
#include "component/formatted_io_object.h"
#include "quillform/formattedio.h"
#include "quillform/holders.h"
#include "quillform/message_resource_base.h"

namespace {
std::atomic<std::size_t> allocations{0};
}

// Out of line, so that the compiler does not pair the malloc inside with the
// free of a delete it also sees.
[[gnu::noinline]] void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using qf::bench::Fastest;
using qf::bench::Attached;
using qf::bench::Prepared;
using qf::bench::PreparedResource;

// ---- Lists ----------------------------------------------------------------------

using qf::bench::FromCharsLoop;
using qf::bench::realListCount;
using qf::bench::realListText;

BENCHMARK(FromCharsLoop)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);

void ReadListR8(benchmark::State& state) {
    qf::com_ptr<PreparedResource> resource = Prepared(realListText());
    qf::com_ptr<FormattedIO> io = Attached(resource.get(), static_cast<LONG>(state.range(0)));
    std::size_t news = 0;
    for (auto _ : state) {
        resource->Rewind();
        qf::unique_variant list;
        const std::size_t before = allocations.load(std::memory_order_relaxed);
        if (io->ReadList(NumberType_R8, nullptr, list.get()) != S_OK ||
            list.parray->rgsabound[0].cElements != realListCount)
            state.SkipWithError("the list was not read");
        news += allocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(list.parray);
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(news), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * realListCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(realListText().size()));
}
BENCHMARK(ReadListR8)
    ->Arg(1000)
    ->Arg(64 * 1024)
    ->ArgName("readSize")
    ->ComputeStatistics("min", Fastest)
    ->Unit(benchmark::kMillisecond);

// ---- Blocks ---------------------------------------------------------------------

constexpr std::size_t blockBytes = 100u << 20;

const std::string& blockData() {
    static const std::string data = [] {
        std::string d(blockBytes, '\0');
        for (std::size_t i = 0; i < blockBytes; ++i) d[i] = static_cast<char>(i * 13 + 5);
        return d;
    }();
    return data;
}

void FreshBufferSwapLoop(benchmark::State& state) {
    qf::bench::FreshBufferSwaps(state, reinterpret_cast<const std::byte*>(blockData().data()),
                                blockBytes);
}
BENCHMARK(FreshBufferSwapLoop)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);

void ReadIEEEBlockR8BigEndian(benchmark::State& state) {
    qf::com_ptr<PreparedResource> resource =
        Prepared("#9" + std::to_string(blockBytes) + blockData() + "\n");
    qf::com_ptr<FormattedIO> io = Attached(resource.get(), static_cast<LONG>(state.range(0)));
    io->put_BigEndian(VARIANT_TRUE);
    std::size_t news = 0;
    for (auto _ : state) {
        resource->Rewind();
        qf::unique_variant block;
        const std::size_t before = allocations.load(std::memory_order_relaxed);
        if (io->ReadIEEEBlock(NumberType_R8, VARIANT_TRUE, VARIANT_TRUE, block.get()) != S_OK ||
            block.parray->rgsabound[0].cElements != blockBytes / 8)
            state.SkipWithError("the block was not read");
        news += allocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(block.parray);
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(news), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(blockBytes));
}
BENCHMARK(ReadIEEEBlockR8BigEndian)
    ->Arg(1000)
    ->Arg(64 * 1024)
    ->ArgName("readSize")
    ->ComputeStatistics("min", Fastest)
    ->Unit(benchmark::kMillisecond);

}  // namespace
