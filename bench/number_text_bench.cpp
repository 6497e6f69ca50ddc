// Formatting a million R8 values of mixed magnitudes into one buffer: the R8 text form
// beside a bare std::to_chars general-form loop at the same precision, the floor any
// formatter built on it can reach.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/baselines.h"
#include "bench/mixed_values.h"
#include "output/number_text.h"

namespace {

using qf::bench::mixedValues;

void WriteR8Text(benchmark::State& state) {
    const std::vector<double>& values = mixedValues();
    auto buffer = std::make_unique<char[]>(values.size() * qf::numberTextCapacity);
    for (auto _ : state) {
        char* p = buffer.get();
        for (double v : values) p = qf::writeR8Text(p, v);
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
BENCHMARK(WriteR8Text)->Unit(benchmark::kMillisecond);

void ToCharsGeneral15(benchmark::State& state) {
    qf::bench::ToCharsGeneral15Loop(state);
}
BENCHMARK(ToCharsGeneral15)->Unit(benchmark::kMillisecond);

void WriteR4Text(benchmark::State& state) {
    const std::vector<double>& values = mixedValues();
    std::vector<float> floats(values.begin(), values.end());
    auto buffer = std::make_unique<char[]>(floats.size() * qf::numberTextCapacity);
    for (auto _ : state) {
        char* p = buffer.get();
        for (float v : floats) p = qf::writeR4Text(p, v);
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * floats.size()));
}
BENCHMARK(WriteR4Text)->Unit(benchmark::kMillisecond);

}  // namespace
