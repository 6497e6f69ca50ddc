// The read members as a client calls them, over an in-memory resource that
// serves a prepared response in chunks of the size the read buffer asks for,
// each beside its baseline:
// - ReadList of 1,000,000 NumberType_R8 values written with 15 significant
//   digits, beside a std::from_chars loop over the same text (the target: at
//   most 2.5 times the loop);
// - ReadIEEEBlock of a 100 MB VT_R8 block with BigEndian true, beside a loop
//   that allocates a fresh buffer of the same size and byte-swaps the data
//   into it (the target: at most 2 times the loop).
// Both members also run with a read buffer of 64 KiB. The counter
// "allocations" is the number of operator new calls per member call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "component/formatted_io_object.h"
#include "quillform/formattedio.h"
#include "quillform/holders.h"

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

// On a shared machine the fastest of several repetitions is the steadiest
// figure: run with --benchmark_repetitions=N for it.
double Fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

// A resource that hands out one prepared response, `count` bytes per Read,
// with status "more follows" until its last bytes, which end with END.
class PreparedResource final : public MessageResource {
  public:
    explicit PreparedResource(std::string response) : response_(std::move(response)) {}
    void Rewind() { at_ = 0; }
    bool Done() const { return at_ == response_.size(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
#define QF_UNUSED_SLOT(n)                                 \
    HRESULT STDMETHODCALLTYPE Placeholder##n() override { \
        return E_NOTIMPL;                                 \
    }
    QF_UNUSED_SLOT(3)
    QF_UNUSED_SLOT(4)
    QF_UNUSED_SLOT(5)
    QF_UNUSED_SLOT(6)
    QF_UNUSED_SLOT(7)
    QF_UNUSED_SLOT(8)
    QF_UNUSED_SLOT(9)
    QF_UNUSED_SLOT(10)
    QF_UNUSED_SLOT(11)
    QF_UNUSED_SLOT(12)
    QF_UNUSED_SLOT(13)
    QF_UNUSED_SLOT(14)
    QF_UNUSED_SLOT(15)
    QF_UNUSED_SLOT(16)
    QF_UNUSED_SLOT(18)
    QF_UNUSED_SLOT(19)
    QF_UNUSED_SLOT(20)
    QF_UNUSED_SLOT(21)
    QF_UNUSED_SLOT(22)
    QF_UNUSED_SLOT(23)
    QF_UNUSED_SLOT(24)
    QF_UNUSED_SLOT(25)
    QF_UNUSED_SLOT(28)
    QF_UNUSED_SLOT(29)
    QF_UNUSED_SLOT(30)
    QF_UNUSED_SLOT(31)
    QF_UNUSED_SLOT(32)
    QF_UNUSED_SLOT(33)
    QF_UNUSED_SLOT(34)
#undef QF_UNUSED_SLOT
    HRESULT STDMETHODCALLTYPE get_LastStatus(LONG* status) override {
        *status = Done() ? QF_STATUS_END : QF_STATUS_MAX_COUNT_READ;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_SendEndEnabled(VARIANT_BOOL* v) override {
        *v = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_SendEndEnabled(VARIANT_BOOL) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Read(LONG count, SAFEARRAY** out) override {
        const std::size_t n = Take(count);
        SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(n));
        if (!bytes) return E_OUTOFMEMORY;
        void* data = nullptr;
        SafeArrayAccessData(bytes, &data);
        std::memcpy(data, response_.data() + at_ - n, n);
        SafeArrayUnaccessData(bytes);
        *out = bytes;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReadAsString(LONG count, BSTR* out) override {
        Take(count);
        *out = SysAllocString(u"");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(SAFEARRAY**, LONG count, LONG* written) override {
        *written = count;
        return S_OK;
    }

  private:
    std::size_t Take(LONG count) {
        const std::size_t n = std::min(static_cast<std::size_t>(count), response_.size() - at_);
        at_ += n;
        return n;
    }

    std::string response_;
    std::size_t at_ = 0;
};

qf::com_ptr<FormattedIO> Attached(PreparedResource& resource, LONG readSize) {
    qf::com_ptr<FormattedIO> io;
    FormattedIOObject::Create(nullptr, IID_FormattedIO, io.put_void());
    io->putref_IO(&resource);
    if (readSize != 1000) io->SetBufferSize(QF_BUFFER_READ, readSize);
    return io;
}

// ---- Lists ----------------------------------------------------------------------

constexpr int valueCount = 1'000'000;

// Reals of both signs over twelve decades, "d.ddddddddddddddE+dd" (15
// significant digits, as instruments write them), separated by ",", ending in
// a line feed.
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
BENCHMARK(FromCharsLoop)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);

void ReadListR8(benchmark::State& state) {
    PreparedResource resource(listText());
    qf::com_ptr<FormattedIO> io = Attached(resource, static_cast<LONG>(state.range(0)));
    std::size_t news = 0;
    for (auto _ : state) {
        resource.Rewind();
        qf::unique_variant list;
        const std::size_t before = allocations.load(std::memory_order_relaxed);
        if (io->ReadList(NumberType_R8, nullptr, list.get()) != S_OK ||
            list.parray->rgsabound[0].cElements != valueCount)
            state.SkipWithError("the list was not read");
        news += allocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(list.parray);
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(news), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * valueCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(listText().size()));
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
    const std::string& data = blockData();
    for (auto _ : state) {
        std::unique_ptr<std::byte[]> block(new std::byte[blockBytes]);
        for (std::size_t i = 0; i < blockBytes; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, data.data() + i, 8);
            w = __builtin_bswap64(w);
            std::memcpy(block.get() + i, &w, 8);
        }
        benchmark::DoNotOptimize(block.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(blockBytes));
}
BENCHMARK(FreshBufferSwapLoop)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);

void ReadIEEEBlockR8BigEndian(benchmark::State& state) {
    PreparedResource resource("#9" + std::to_string(blockBytes) + blockData() + "\n");
    qf::com_ptr<FormattedIO> io = Attached(resource, static_cast<LONG>(state.range(0)));
    io->put_BigEndian(VARIANT_TRUE);
    std::size_t news = 0;
    for (auto _ : state) {
        resource.Rewind();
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
