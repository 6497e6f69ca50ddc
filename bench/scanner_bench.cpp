// Scanning a list of 1,000,000 reals written with 15 significant digits, as
// an instrument sends a long trace, against a plain std::from_chars loop over
// the same text: the floor for turning that text into doubles.
//
// The ratio of the scanner's time to the loop's is the figure to watch; the
// list reader on top of the scanner has to stay within 1.3 times the loop.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "bench/baselines.h"
#include "parsing/response_scanner.h"
#include "parsing/variant_token_sink.h"
#include "quillform/holders.h"

namespace {

using qf::bench::FromCharsLoop;
using qf::bench::realListCount;
using qf::bench::realListText;

BENCHMARK(FromCharsLoop)->Unit(benchmark::kMillisecond);

class SumSink final : public qf::TokenValueSink {
  public:
    void integer(std::int32_t v) override { sum += v; }
    void real(double v) override { sum += v; }
    void text(std::string_view) override { ++texts; }
    double sum = 0;
    int texts = 0;
};

int scanList(qf::ScanSource& source, SumSink& sink) {
    qf::ResponseScanner scanner(source, qf::ParseMode_R8List, sink, ",;");
    scanner.nextToken();
    int values = 0;
    for (int t; (t = scanner.nextToken()) != qf::Token_End;)
        if (t == qf::Token_Real || t == qf::Token_Integer) ++values;
    return values;
}

// Over the bytes in memory, handed out 1000 at a time like the read buffer's
// default refills.
void ScannerOverChunks(benchmark::State& state) {
    const std::string& text = realListText();
    for (auto _ : state) {
        qf::BytesScanSource source(text, 1000);
        SumSink sink;
        int values = scanList(source, sink);
        benchmark::DoNotOptimize(sink.sum);
        if (values != realListCount || sink.texts) state.SkipWithError("the scanner lost values");
    }
    state.SetItemsProcessed(state.iterations() * realListCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(ScannerOverChunks)->Unit(benchmark::kMillisecond);

// As the list reader scans: runs of plain numbers and separators first.
void ScannerInRuns(benchmark::State& state) {
    const std::string& text = realListText();
    for (auto _ : state) {
        qf::BytesScanSource source(text, 1000);
        SumSink sink;
        qf::ResponseScanner scanner(source, qf::ParseMode_R8List, sink, ",;");
        scanner.nextToken();
        std::size_t values = 0;
        for (int t;;) {
            values += scanner.plainItems();
            if ((t = scanner.nextToken()) == qf::Token_End) break;
            if (t == qf::Token_Real || t == qf::Token_Integer) ++values;
        }
        benchmark::DoNotOptimize(sink.sum);
        if (values != realListCount || sink.texts) state.SkipWithError("the scanner lost values");
    }
    state.SetItemsProcessed(state.iterations() * realListCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(ScannerInRuns)->Unit(benchmark::kMillisecond);

// Each value written into a VARIANT, as the list reader receives them.
void ScannerIntoVariant(benchmark::State& state) {
    const std::string& text = realListText();
    for (auto _ : state) {
        qf::BytesScanSource source(text, 1000);
        qf::unique_variant value;
        qf::VariantTokenSink sink(value);
        qf::ResponseScanner scanner(source, qf::ParseMode_R8List, sink, ",;");
        scanner.nextToken();
        double sum = 0;
        int values = 0;
        for (int t; (t = scanner.nextToken()) != qf::Token_End;)
            if (t == qf::Token_Real) sum += value.dblVal, ++values;
        benchmark::DoNotOptimize(sum);
        if (values != realListCount) state.SkipWithError("the scanner lost values");
    }
    state.SetItemsProcessed(state.iterations() * realListCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(ScannerIntoVariant)->Unit(benchmark::kMillisecond);

// Every token through the automaton, without reading plain numbers directly.
void ScannerAutomatonOnly(benchmark::State& state) {
    const std::string& text = realListText();
    for (auto _ : state) {
        qf::BytesScanSource source(text, 1000);
        SumSink sink;
        qf::ResponseScanner scanner(source, qf::ParseMode_R8List, sink, ",;",
                                    qf::ResponseScanner::Numbers::AllThroughTheAutomaton);
        scanner.nextToken();
        while (scanner.nextToken() != qf::Token_End) {
        }
        benchmark::DoNotOptimize(sink.sum);
    }
    state.SetItemsProcessed(state.iterations() * realListCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(ScannerAutomatonOnly)->Unit(benchmark::kMillisecond);

}  // namespace
