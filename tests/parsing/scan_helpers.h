// Running a response scanner over bytes and writing its tokens down as short
// words, so that a test can state a whole token sequence in one line:
//   I:2  an integer      R:1.5  a real (round-trip form)
//   S:<text> a text       ,  a separator   LF  a line feed   END  the end
// Bytes outside printable ASCII in texts are written \xHH.
#pragma once

#include <charconv>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "parsing/response_scanner.h"
#include "tests/support/escaped_bytes.h"
#include "tests/support/scripted_resource.h"
#include "transport/message_streams.h"

namespace qf::test {

// Whole numbers below 1e16 in full, others in their shortest round-trip form.
inline std::string shortest(double d) {
    char buf[64];
    if (d == static_cast<double>(static_cast<long long>(d)) && d < 1e16 && d > -1e16) {
        std::snprintf(buf, sizeof buf, "%.0f", d);
        return buf;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

class RecordingSink final : public TokenValueSink {
  public:
    void integer(std::int32_t v) override {
        value = v;
        numbers.push_back("I:" + std::to_string(v));
    }
    void real(double v) override {
        value = v;
        numbers.push_back("R:" + shortest(v));
    }
    void text(std::string_view v) override { value = std::string(v); }
    // With roomSize set, runs store numbers straight into a room of that
    // many doubles, a fresh one on every asking, so that a scanner that
    // writes to a room it should have asked for again is caught.
    std::span<double> numberRoom() override {
        if (roomSize == 0) return {};
        room = std::make_unique<double[]>(roomSize);
        return {room.get(), roomSize};
    }
    void tookNumbers(std::size_t n) override {
        if (n > roomSize) n = roomSize, numbers.push_back("room overrun");
        for (std::size_t k = 0; k < n; ++k) numbers.push_back("R:" + shortest(room[k]));
    }
    std::variant<std::monostate, std::int32_t, double, std::string> value;
    // Every number so far, as its word.
    std::vector<std::string> numbers;
    std::size_t roomSize = 0;
    std::unique_ptr<double[]> room;
};

// The words with every integer written as a real: numbers stored in a room
// are doubles.
inline std::vector<std::string> integersAsReals(std::vector<std::string> words) {
    for (auto& w : words)
        if (w.rfind("I:", 0) == 0) w[0] = 'R';
    return words;
}

inline std::string word(int token, const RecordingSink& sink) {
    switch (token) {
        case Token_End:
            return "END";
        case Token_Newline:
            return "LF";
        case Token_Separator:
            return ",";
        case Token_Integer:
            return "I:" + std::to_string(std::get<std::int32_t>(sink.value));
        case Token_Real:
            return "R:" + shortest(std::get<double>(sink.value));
        case Token_String:
            return "S:" + Escaped(std::get<std::string>(sink.value));
        default:
            return "?" + std::to_string(token);
    }
}

// The tokens of a whole scan: the first call (which returns the mode, or the
// end for a response with nothing in it) is checked and left out unless it is
// the end; then every token up to the first end, which must repeat. A
// failure of the scanner ends the list with FAIL:<its text>.
struct ScanResult {
    std::vector<std::string> tokens;
    std::string savedRest;
};

// The scan itself; with runs, the plain runs are taken first before every
// token, each item of a run written as its number and ",".
inline ScanResult scanAll(ResponseScanner& scanner, RecordingSink& sink, ParseMode mode,
                          bool runs) {
    ScanResult result;
    try {
        int first = scanner.nextToken();
        if (first != mode)
            result.tokens.push_back(first == Token_End ? "END" : "first:" + std::to_string(first));
        if (first == mode) {
            for (int guard = 0; guard < 100000; ++guard) {
                if (runs) {
                    const std::size_t before = sink.numbers.size();
                    const std::size_t run = scanner.plainItems();
                    if (sink.numbers.size() - before != run)
                        result.tokens.push_back("run miscounted");
                    for (std::size_t k = before; k < sink.numbers.size(); ++k) {
                        result.tokens.push_back(sink.numbers[k]);
                        result.tokens.push_back(",");
                    }
                }
                int t = scanner.nextToken();
                result.tokens.push_back(word(t, sink));
                if (t == Token_End) break;
            }
        }
        for (int again = 0; again < 2; ++again)
            if (scanner.nextToken() != Token_End) result.tokens.push_back("not END again");
    } catch (const scanner_error& e) {
        result.tokens.push_back(std::string("FAIL:") + e.what());
    }
    result.savedRest = scanner.savedRest();
    return result;
}

inline ScanResult scanWith(
    ScanSource& source, ParseMode mode, std::string_view separators,
    ResponseScanner::Numbers numbers = ResponseScanner::Numbers::PlainOnesDirect) {
    RecordingSink sink;
    ResponseScanner scanner(source, mode, sink, separators, numbers);
    return scanAll(scanner, sink, mode, false);
}

// As scanWith, with the plain runs taken wherever one can start, into a room
// of roomSize numbers when that is not 0.
inline ScanResult scanWithRuns(ScanSource& source, ParseMode mode, std::string_view separators,
                               std::size_t roomSize = 0) {
    RecordingSink sink;
    sink.roomSize = roomSize;
    ResponseScanner scanner(source, mode, sink, separators);
    return scanAll(scanner, sink, mode, true);
}

inline ScanResult scanBytes(
    std::string_view input, ParseMode mode = ParseMode_R8List, std::string_view separators = ",;",
    std::size_t chunk = SIZE_MAX,
    ResponseScanner::Numbers numbers = ResponseScanner::Numbers::PlainOnesDirect) {
    BytesScanSource source(input, chunk);
    return scanWith(source, mode, separators, numbers);
}

inline std::string joined(const std::vector<std::string>& words) {
    std::string s;
    for (const auto& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

// A message input stream over a scripted resource that hands out one
// response a few bytes per Read, as a device does, so that scans cross refills.
class ScriptedInput {
  public:
    ScriptedInput(std::string response, std::size_t chunk)
        : stream_(std::make_unique<MessageStreamBuffer>(com_ptr<MessageResource>(resource_.get()),
                                                        static_cast<LONG>(chunk), 1000)) {
        resource_->SetPendingResponse(std::move(response));
    }
    MessageInputStream& stream() { return stream_; }
    std::size_t reads() const { return resource_->CallsOf(Op::Read).size(); }
    ScriptedResource& resource() { return *resource_.get(); }
    // What the stream still has to give, up to the response's end.
    std::string rest() {
        std::string rest;
        for (int c; (c = stream_.get()) != EOF;) rest.push_back(static_cast<char>(c));
        return rest;
    }

  private:
    com_ptr<ScriptedResource> resource_ = ScriptedResource::Create();
    MessageInputStream stream_;
};

}  // namespace qf::test
