// The typed write members through the interface, into a resource that drops what it
// is sent, each beside the plain loop it is measured against in the same run:
// - WriteList of a million R8 values of mixed magnitudes, beside std::to_chars at
//   precision 15 into one buffer (target: at most 1.15 times);
// - WriteIEEEBlock of 100 MB of VT_R8 in big-endian order, beside allocating a fresh
//   buffer and byte-swap-copying the data into it (target: at most 1.2 times), and of
//   1 MB beside a byte-swapping copy into a warm buffer (target: at most 3 times).
// The allocations counter is every malloc, calloc and realloc of the benchmark's
// thread during one call, the platform's included.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "bench/baselines.h"
#include "bench/dropping_resource.h"
#include "bench/mixed_values.h"
#include "component/formatted_io_object.h"
#include "quillform/holders.h"

// ---- Counting every allocation of the thread ---------------------------------

namespace {
// Per thread, so that counting adds no locked instruction to what is measured.
thread_local std::uint64_t allocationCount = 0;
}  // namespace

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

void* malloc(std::size_t n) {
    ++allocationCount;
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    ++allocationCount;
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    ++allocationCount;
    return __libc_realloc(p, n);
}
}

namespace {

using qf::bench::DroppingResource;
using qf::bench::Fastest;
using qf::bench::mixedValues;

// Made directly, as the read benchmarks make theirs: the static library links
// no module attach, so its class object would refuse.
qf::com_ptr<FormattedIO> AttachedObject(DroppingResource* resource) {
    qf::com_ptr<FormattedIO> io;
    if (FAILED(qf::FormattedIOObject::create(nullptr, IID_FormattedIO, io.put_void())) ||
        FAILED(io->putref_IO(resource)))
        io.reset();
    return io;
}

// A one-dimensional array of vt holding count elements copied from data.
qf::unique_variant ArrayOf(VARTYPE vt, const void* data, std::size_t count, std::size_t size) {
    qf::unique_variant v;
    v.parray = SafeArrayCreateVector(vt, 0, static_cast<ULONG>(count));
    std::memcpy(v.parray->pvData, data, count * size);
    v.vt = VT_ARRAY | vt;
    return v;
}

void CountPerCall(benchmark::State& state, std::uint64_t allocationsBefore) {
    const auto calls = static_cast<double>(state.iterations());
    state.counters["allocations"] =
        static_cast<double>(allocationCount - allocationsBefore) / calls;
}

// ---- WriteList ------------------------------------------------------------------

void WriteListR8(benchmark::State& state) {
    const std::vector<double>& values = mixedValues();
    qf::unique_variant array = ArrayOf(VT_R8, values.data(), values.size(), sizeof(double));
    qf::unique_bstr comma(SysAllocString(u","));
    qf::com_ptr<DroppingResource> resource = DroppingResource::Create();
    qf::com_ptr<FormattedIO> io = AttachedObject(resource.get());
    if (!io) return state.SkipWithError("no object");
    const std::uint64_t before = allocationCount;
    for (auto _ : state) {
        if (io->WriteList(&array, NumberType_R8, comma.get(), VARIANT_TRUE) != S_OK)
            return state.SkipWithError("WriteList failed");
    }
    CountPerCall(state, before);
    state.counters["bytes_sent"] =
        static_cast<double>(resource->bytesDropped) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
BENCHMARK(WriteListR8)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);

using qf::bench::ToCharsGeneral15Loop;
BENCHMARK(ToCharsGeneral15Loop)
    ->ComputeStatistics("min", Fastest)
    ->Unit(benchmark::kMillisecond);

// ---- WriteIEEEBlock -------------------------------------------------------------

// A VT_R8 array of `bytes` bytes, made once per size. The baselines copy from its
// data, so that they read the same memory the member reads.
const qf::unique_variant& BlockArray(std::size_t bytes) {
    static std::map<std::size_t, qf::unique_variant> made;
    qf::unique_variant& array = made[bytes];
    if (array.vt == VT_EMPTY) {
        std::vector<double> values(bytes / 8);
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i) * 0.5;
        array = ArrayOf(VT_R8, values.data(), values.size(), sizeof(double));
    }
    return array;
}
const std::byte* BlockData(std::size_t bytes) {
    return static_cast<const std::byte*>(BlockArray(bytes).parray->pvData);
}

void WriteIEEEBlockR8BigEndian(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    const qf::unique_variant& array = BlockArray(bytes);
    qf::unique_bstr command(SysAllocString(u"DATA"));
    qf::com_ptr<DroppingResource> resource = DroppingResource::Create();
    qf::com_ptr<FormattedIO> io = AttachedObject(resource.get());
    if (!io) return state.SkipWithError("no object");
    const std::uint64_t before = allocationCount;
    for (auto _ : state) {
        if (io->WriteIEEEBlock(command.get(), array, VARIANT_TRUE) != S_OK)
            return state.SkipWithError("WriteIEEEBlock failed");
    }
    CountPerCall(state, before);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void SwapIntoFreshBuffer(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    qf::bench::FreshBufferSwaps(state, BlockData(bytes), bytes);
}

void SwapIntoWarmBuffer(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    const std::byte* source = BlockData(bytes);
    std::unique_ptr<std::byte[]> block(new std::byte[bytes]);
    std::memset(block.get(), 0, bytes);
    for (auto _ : state) {
        qf::bench::SwapLoop(block.get(), source, bytes);
        benchmark::DoNotOptimize(block.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

constexpr std::int64_t oneMB = 1 << 20;
constexpr std::int64_t hundredMB = 100 << 20;

BENCHMARK(WriteIEEEBlockR8BigEndian)
    ->Arg(hundredMB)
    ->Arg(oneMB)
    ->ComputeStatistics("min", Fastest)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(SwapIntoFreshBuffer)
    ->Arg(hundredMB)
    ->ComputeStatistics("min", Fastest)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(SwapIntoWarmBuffer)->Arg(oneMB)->Unit(benchmark::kMicrosecond);

}  // namespace
