// The cost of one VARIANT coercion of the kinds the component makes per list
// element (integer and double to integer and double, double to text), next to a
// plain C++ conversion of the same value. The "allocs" counter is the number of
// heap allocations per conversion, counted by interposing malloc: zero for the
// numeric conversions, one (the result BSTR itself) for text.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "quillform/oleauto.h"

extern "C" void* __libc_malloc(std::size_t);

namespace {
std::uint64_t g_allocations = 0;
}

// Every malloc of the process, the platform library's included, passes here.
extern "C" void* malloc(std::size_t n) {
    ++g_allocations;
    return __libc_malloc(n);
}

namespace {

// Values that exercise rounding (halves), range edges and ordinary numbers.
constexpr double kDoubles[] = {0.0,  1.5,     -2.5, 12345.678,    32767.4, -32768.5,
                               1e-7, 3.25e12, 0.1,  -98765.4321,  255.5,   2147483647.0,
                               1e15, -0.0001, 42.0, 6.02214076e23};
constexpr LONG kLongs[] = {0, 1, -1, 32767, -32768, 65535, 2147483647, -2147483647, 42, 1000000};
constexpr std::size_t kDoubleCount = std::size(kDoubles);
constexpr std::size_t kLongCount = std::size(kLongs);

void reportAllocations(benchmark::State& state, std::uint64_t before) {
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(g_allocations - before),
                                                  benchmark::Counter::kAvgIterations);
}

// VariantChangeTypeEx from a plain VARIANT of type `from` to `to`.
template <VARTYPE From, VARTYPE To>
void BM_VariantChangeTypeEx(benchmark::State& state) {
    VARIANT src, dst;
    VariantInit(&src);
    VariantInit(&dst);
    std::size_t i = 0;
    const std::uint64_t before = g_allocations;
    for (auto _ : state) {
        src.vt = From;
        if constexpr (From == VT_R8)
            src.dblVal = kDoubles[i++ % kDoubleCount];
        else
            src.lVal = kLongs[i++ % kLongCount];
        const HRESULT hr = VariantChangeTypeEx(&dst, &src, 1033, 0, To);
        benchmark::DoNotOptimize(hr);
        benchmark::DoNotOptimize(dst.llVal);
    }
    reportAllocations(state, before);
    VariantClear(&dst);
}
BENCHMARK(BM_VariantChangeTypeEx<VT_R8, VT_I4>);
BENCHMARK(BM_VariantChangeTypeEx<VT_R8, VT_I2>);
BENCHMARK(BM_VariantChangeTypeEx<VT_R8, VT_UI1>);
BENCHMARK(BM_VariantChangeTypeEx<VT_I4, VT_R8>);
BENCHMARK(BM_VariantChangeTypeEx<VT_I4, VT_I2>);
BENCHMARK(BM_VariantChangeTypeEx<VT_R8, VT_R4>);

// The platform's function for one pair, without the VARIANT around it.
void BM_VarI4FromR8(benchmark::State& state) {
    std::size_t i = 0;
    LONG out = 0;
    for (auto _ : state) {
        const HRESULT hr = VarI4FromR8(kDoubles[i++ % kDoubleCount], &out);
        benchmark::DoNotOptimize(hr);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_VarI4FromR8);

// Baselines: a plain C++ conversion of the same values (rounded to nearest, as the
// platform rounds, but without its range check or HRESULT).
void BM_CastDoubleToLong(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        const auto out = static_cast<LONG>(std::nearbyint(kDoubles[i++ % kDoubleCount] / 4096.0));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_CastDoubleToLong);

void BM_CastLongToDouble(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        const auto out = static_cast<double>(kLongs[i++ % kLongCount]);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_CastLongToDouble);

// Double to text: VariantChangeTypeEx and VarBstrFromR8 make a BSTR, so the
// baseline is std::to_chars with the same number of digits plus that BSTR.
void BM_VariantChangeTypeEx_R8_BSTR(benchmark::State& state) {
    VARIANT src, dst;
    VariantInit(&src);
    VariantInit(&dst);
    std::size_t i = 0;
    const std::uint64_t before = g_allocations;
    for (auto _ : state) {
        src.vt = VT_R8;
        src.dblVal = kDoubles[i++ % kDoubleCount];
        const HRESULT hr = VariantChangeTypeEx(&dst, &src, 1033, 0, VT_BSTR);
        benchmark::DoNotOptimize(hr);
        VariantClear(&dst);
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_VariantChangeTypeEx_R8_BSTR);

void BM_VarBstrFromR8(benchmark::State& state) {
    std::size_t i = 0;
    const std::uint64_t before = g_allocations;
    for (auto _ : state) {
        BSTR s = nullptr;
        const HRESULT hr = VarBstrFromR8(kDoubles[i++ % kDoubleCount], 1033, 0, &s);
        benchmark::DoNotOptimize(hr);
        SysFreeString(s);
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_VarBstrFromR8);

void BM_ToCharsPlusBstr(benchmark::State& state) {
    std::size_t i = 0;
    const std::uint64_t before = g_allocations;
    for (auto _ : state) {
        char text[32];
        const auto r = std::to_chars(text, text + sizeof text, kDoubles[i++ % kDoubleCount],
                                     std::chars_format::general, 15);
        OLECHAR wide[32];
        const auto n = static_cast<UINT>(r.ptr - text);
        for (UINT k = 0; k < n; ++k) wide[k] = static_cast<unsigned char>(text[k]);
        BSTR s = SysAllocStringLen(wide, n);
        benchmark::DoNotOptimize(s);
        SysFreeString(s);
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_ToCharsPlusBstr);

void BM_ToChars(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        char text[32];
        const auto r = std::to_chars(text, text + sizeof text, kDoubles[i++ % kDoubleCount],
                                     std::chars_format::general, 15);
        benchmark::DoNotOptimize(r.ptr);
    }
}
BENCHMARK(BM_ToChars);

}  // namespace
