// Scanning a list of 1,000,000 reals written with 15 significant digits, as
// an instrument sends a long trace, against a plain std::from_chars loop over
// the same text: the floor for turning that text into doubles.
//
// The ratio of the scanner's time to the loop's is the figure to watch; the
// list reader on top of the scanner has to stay within 2.5 times the loop.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>

#include "parsing/response_scanner.h"
#include "parsing/variant_token_sink.h"
#include "quillform/holders.h"

namespace {

constexpr int valueCount = 1'000'000;

// Reals of both signs over twelve decades, "d.ddddddddddddddE+dd" with the
// "E" of most instruments, separated by ",", ending in a line feed.
const std::string& listText() {
    static const std::string text = [] {
        std::mt19937_64 random(20240611);
        std::uniform_real_distribution<double> mantissa(1.0, 10.0);
        std::uniform_int_distribution<int> decade(-6, 6);
        std::string s;
        s.reserve(valueCount * 22);
        char buf[40];
        for (int i = 0; i < valueCount; ++i) {
            double v = mantissa(random) * std::pow(10.0, decade(random));
            if (random() & 1) v = -v;
            auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
            for (char* p = buf; p != r.ptr; ++p)
                if (*p == 'e') *p = 'E';
            if (i) s.push_back(',');
            s.append(buf, r.ptr);
        }
        s.push_back('\n');
        return s;
    }();
    return text;
}

void FromCharsLoop(benchmark::State& state) {
    const std::string& text = listText();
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
        if (count != valueCount) state.SkipWithError("the loop lost values");
    }
    state.SetItemsProcessed(state.iterations() * valueCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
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
    const std::string& text = listText();
    for (auto _ : state) {
        qf::BytesScanSource source(text, 1000);
        SumSink sink;
        int values = scanList(source, sink);
        benchmark::DoNotOptimize(sink.sum);
        if (values != valueCount || sink.texts) state.SkipWithError("the scanner lost values");
    }
    state.SetItemsProcessed(state.iterations() * valueCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(ScannerOverChunks)->Unit(benchmark::kMillisecond);

// Each value written into a VARIANT, as the list reader receives them.
void ScannerIntoVariant(benchmark::State& state) {
    const std::string& text = listText();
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
        if (values != valueCount) state.SkipWithError("the scanner lost values");
    }
    state.SetItemsProcessed(state.iterations() * valueCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(ScannerIntoVariant)->Unit(benchmark::kMillisecond);

// Every token through the automaton, without reading plain numbers directly.
void ScannerAutomatonOnly(benchmark::State& state) {
    const std::string& text = listText();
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
    state.SetItemsProcessed(state.iterations() * valueCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(ScannerAutomatonOnly)->Unit(benchmark::kMillisecond);

// Through an input stream, the way the list reader takes a response.
void ScannerOverStream(benchmark::State& state) {
    const std::string& text = listText();
    std::istringstream stream(text);
    for (auto _ : state) {
        stream.clear();
        stream.seekg(0);
        qf::StreamScanSource source(stream);
        SumSink sink;
        int values = scanList(source, sink);
        benchmark::DoNotOptimize(sink.sum);
        if (values != valueCount || sink.texts) state.SkipWithError("the scanner lost values");
    }
    state.SetItemsProcessed(state.iterations() * valueCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(ScannerOverStream)->Unit(benchmark::kMillisecond);

}  // namespace
