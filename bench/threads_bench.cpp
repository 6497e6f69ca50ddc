// N formatted I/O objects on N threads, each reading its own list of 100,000
// R8 values through ReadList at the default buffer size: the aggregate
// items_per_second should grow with N (at least 0.8 × N times one thread's at
// 8 threads), since objects share no lock and no allocator hot spot per value.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/prepared_resource.h"

namespace {

constexpr int listCount = 100'000;

const std::string& listText() {
    static const std::string text = [] {
        std::string s;
        for (int i = 0; i < listCount; ++i) {
            if (i) s.push_back(',');
            s += "-1.23456789012345E+0" + std::to_string(i % 10);
        }
        return s + "\n";
    }();
    return text;
}

void ReadListPerThread(benchmark::State& state) {
    auto resource = qf::bench::Prepared(listText());
    auto io = qf::bench::Attached(resource.get(), 1000);
    for (auto _ : state) {
        resource->Rewind();
        qf::unique_variant list;
        if (io->ReadList(NumberType_R8, nullptr, list.get()) != S_OK ||
            list.parray->rgsabound[0].cElements != listCount)
            state.SkipWithError("the list was not read");
        benchmark::DoNotOptimize(list.parray);
    }
    state.SetItemsProcessed(state.iterations() * listCount);
}
BENCHMARK(ReadListPerThread)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
