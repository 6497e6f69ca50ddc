// N formatted I/O objects on N threads, each reading its own list of 100,000
// R8 values through ReadList at the default buffer size: the aggregate
// items_per_second should grow with N (at least 0.8 × N times one thread's at
// 8 threads), since objects share no lock and no allocator hot spot per value.
// FromCharsPerThread does the same on each thread with a std::from_chars loop
// into a fresh vector: how far this machine itself scales that work.
#include <benchmark/benchmark.h>

#include <charconv>
#include <string>
#include <vector>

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

void FromCharsPerThread(benchmark::State& state) {
    const std::string text = listText();  // each thread's own, as each resource has
    for (auto _ : state) {
        std::vector<double> values;
        const char* p = text.data();
        const char* const end = p + text.size();
        while (p < end) {
            double v;
            auto r = std::from_chars(p, end, v);
            if (r.ec != std::errc()) break;
            values.push_back(v);
            p = r.ptr + 1;  // the separator, or the final line feed
        }
        if (values.size() != listCount) state.SkipWithError("the loop lost values");
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * listCount);
}

// 1, 2, 4 and 8 threads, timed by the wall clock.
void onThreads(benchmark::internal::Benchmark* b) {
    b->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(ReadListPerThread)->Apply(onThreads);
BENCHMARK(FromCharsPerThread)->Apply(onThreads);

}  // namespace
