// What a transfer pays for its SAFEARRAY of bytes: create, copy the bytes in,
// destroy, next to the plain heap equivalent; and what a large array that is
// only partly written costs in resident memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "quillform/oleauto.h"

namespace {

constexpr ULONG kChunk = 1000;  // the component's default buffer size

void SafeArrayChunk(benchmark::State& state) {
    std::vector<BYTE> pending(kChunk, 0x41);
    for (auto _ : state) {
        SAFEARRAYBOUND bound = {kChunk, 0};
        SAFEARRAY* sa = SafeArrayCreate(VT_UI1, 1, &bound);
        void* data;
        SafeArrayAccessData(sa, &data);
        std::memcpy(data, pending.data(), kChunk);
        SafeArrayUnaccessData(sa);
        benchmark::DoNotOptimize(sa);
        SafeArrayDestroy(sa);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kChunk);
}
BENCHMARK(SafeArrayChunk);

void HeapChunk(benchmark::State& state) {
    std::vector<BYTE> pending(kChunk, 0x41);
    for (auto _ : state) {
        BYTE* data = new BYTE[kChunk];
        std::memcpy(data, pending.data(), kChunk);
        benchmark::DoNotOptimize(data);
        delete[] data;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kChunk);
}
BENCHMARK(HeapChunk);

void SafeArrayCopyChunk(benchmark::State& state) {
    SAFEARRAYBOUND bound = {kChunk, 0};
    SAFEARRAY* sa = SafeArrayCreate(VT_UI1, 1, &bound);
    for (auto _ : state) {
        SAFEARRAY* copy = nullptr;
        SafeArrayCopy(sa, &copy);
        benchmark::DoNotOptimize(copy);
        SafeArrayDestroy(copy);
    }
    SafeArrayDestroy(sa);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kChunk);
}
BENCHMARK(SafeArrayCopyChunk);

double residentMiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// A 100 MiB array of which a reader fills 1 MiB: resident growth should be
// about 1 MiB, not 100.
void LargeArrayPartlyWritten(benchmark::State& state) {
    constexpr ULONG kSize = 100u << 20, kWritten = 1u << 20;
    double grown = 0;
    for (auto _ : state) {
        const double before = residentMiB();
        SAFEARRAYBOUND bound = {kSize, 0};
        SAFEARRAY* sa = SafeArrayCreate(VT_UI1, 1, &bound);
        void* data;
        SafeArrayAccessData(sa, &data);
        std::memset(data, 0x41, kWritten);
        SafeArrayUnaccessData(sa);
        grown = residentMiB() - before;
        SafeArrayDestroy(sa);
    }
    state.counters["resident_growth_MiB"] = grown;
}
BENCHMARK(LargeArrayPartlyWritten)->Iterations(20);

}  // namespace
