// The simulated instrument's commands as a table: each row is a header
// pattern, whether it is the query form, how many parameters it takes and
// what it does. Execute matches each unit's header against the rows the way
// SCPI does (short or long form of each mnemonic, optional nodes in [ ], a
// header without a leading ':' after a ';' is relative to the last one's path).
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>

#include "instrument_state.h"

namespace qf::sim {

namespace {

using namespace scpi_error;

constexpr unsigned kMaxPoints = 16u * 1024 * 1024;
constexpr double kMaxBlockBytes = 256.0 * 1024 * 1024;
constexpr double kMaxDelayMs = 600000;

struct Context {
    InstrumentState& state;
    const Unit& unit;
    Replies& replies;

    void Reply(std::string text) { replies.parts.push_back(std::move(text)); }
    const Parameter* At(std::size_t i) const {
        return i < unit.parameters.size() ? &unit.parameters[i] : nullptr;
    }
    // Parameter i as a whole number within [low, high]; false (with the error
    // queued) when it is not one.
    bool Whole(std::size_t i, double low, double high, double& value) {
        const Parameter* p = At(i);
        if (p->kind != Parameter::Kind::Number) return Fail(kDataTypeError);
        if (p->number != std::floor(p->number) || p->number < low || p->number > high)
            return Fail(kDataOutOfRange);
        value = p->number;
        return true;
    }
    bool Fail(int code) {
        state.PushError(code);
        return false;
    }
};

using Handler = void (*)(Context&);

struct Command {
    std::string_view pattern;
    bool query;
    unsigned minParameters, maxParameters;
    Handler run;
};

// ---- Replies ------------------------------------------------------------------

std::string Number(unsigned value) {
    return std::to_string(value);
}

std::string BlockOf(std::string_view data) {
    const std::string length = std::to_string(data.size());
    std::string block = "#" + std::to_string(length.size()) + length;
    block.append(data);
    return block;
}

double Sample(unsigned i, unsigned n) {
    return std::sin(2 * std::numbers::pi * i / n);
}

// Appends `value`'s bytes in the instrument's byte order.
template <class T>
void AppendBytes(std::string& out, T value, bool swapped) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    if (!swapped) std::reverse(bytes, bytes + sizeof(T));  // the machine is little-endian
    out.append(bytes, sizeof(T));
}
static_assert(std::endian::native == std::endian::little);

std::string Waveform(const InstrumentState& s) {
    const unsigned n = s.points;
    std::string data;
    if (s.format == DataFormat::Ascii) {
        data.reserve(static_cast<std::size_t>(n) * 24);
        char text[32];
        for (unsigned i = 0; i < n; ++i) {
            if (i > 0) data.push_back(',');
            const auto end = std::to_chars(text, text + sizeof text, Sample(i, n)).ptr;
            data.append(text, end);
        }
        return data;
    }
    struct Form {
        DataFormat format;
        std::size_t size;
    };
    constexpr std::array<Form, 4> kSizes{{{DataFormat::Real32, 4},
                                          {DataFormat::Real64, 8},
                                          {DataFormat::Int16, 2},
                                          {DataFormat::Int32, 4}}};
    std::size_t size = 0;
    for (const Form& f : kSizes)
        if (f.format == s.format) size = f.size;
    data.reserve(static_cast<std::size_t>(n) * size);
    for (unsigned i = 0; i < n; ++i) {
        const double x = Sample(i, n);
        switch (s.format) {
            case DataFormat::Real32:
                AppendBytes(data, static_cast<float>(x), s.swapped);
                break;
            case DataFormat::Real64:
                AppendBytes(data, x, s.swapped);
                break;
            case DataFormat::Int16:
                AppendBytes(data, static_cast<std::int16_t>(std::lround(x * 32767)), s.swapped);
                break;
            default:
                AppendBytes(data, static_cast<std::int32_t>(std::lround(x * 2147483647.0)),
                            s.swapped);
                break;
        }
    }
    return BlockOf(data);
}

// ---- Formats ------------------------------------------------------------------

struct FormatName {
    std::string_view shortName, longName;
    DataFormat defaultFormat;
    // Lengths that may follow, with the format each selects.
    std::array<std::pair<int, DataFormat>, 2> lengths;
};
constexpr std::array<FormatName, 3> kFormats{{
    {"ASC", "ASCII", DataFormat::Ascii, {{{0, DataFormat::Ascii}, {0, DataFormat::Ascii}}}},
    {"REAL", "REAL", DataFormat::Real32, {{{32, DataFormat::Real32}, {64, DataFormat::Real64}}}},
    {"INT", "INTEGER", DataFormat::Int16, {{{16, DataFormat::Int16}, {32, DataFormat::Int32}}}},
}};
constexpr std::array<std::pair<DataFormat, std::string_view>, 5> kFormatReplies{{
    {DataFormat::Ascii, "ASC"},
    {DataFormat::Real32, "REAL,32"},
    {DataFormat::Real64, "REAL,64"},
    {DataFormat::Int16, "INT,16"},
    {DataFormat::Int32, "INT,32"},
}};

void SetFormat(Context& c) {
    const Parameter* name = c.At(0);
    if (name->kind != Parameter::Kind::Characters) {
        c.Fail(kDataTypeError);
        return;
    }
    for (const FormatName& f : kFormats) {
        if (name->text != f.shortName && name->text != f.longName) continue;
        const Parameter* length = c.At(1);
        if (!length) {
            c.state.format = f.defaultFormat;
            return;
        }
        if (length->kind != Parameter::Kind::Number) {
            c.Fail(kDataTypeError);
            return;
        }
        for (const auto& [bits, format] : f.lengths)
            if (bits != 0 && length->number == bits) {
                c.state.format = format;
                return;
            }
        c.Fail(kIllegalParameterValue);
        return;
    }
    c.Fail(kIllegalParameterValue);
}

void FormatQuery(Context& c) {
    for (const auto& [format, reply] : kFormatReplies)
        if (format == c.state.format) c.Reply(std::string(reply));
}

void SetByteOrder(Context& c) {
    const Parameter* p = c.At(0);
    if (p->kind != Parameter::Kind::Characters) {
        c.Fail(kDataTypeError);
    } else if (p->text == "NORM" || p->text == "NORMAL") {
        c.state.swapped = false;
    } else if (p->text == "SWAP" || p->text == "SWAPPED") {
        c.state.swapped = true;
    } else {
        c.Fail(kIllegalParameterValue);
    }
}

// ---- Status ---------------------------------------------------------------------

std::uint8_t StatusByte(const Context& c) {
    std::uint8_t stb = 0;
    if (!c.state.errors.empty()) stb |= 0x04;                    // error queue
    if (!c.replies.parts.empty()) stb |= 0x10;                   // message available
    if (c.state.eventStatus & c.state.eventEnable) stb |= 0x20;  // event summary
    if (stb & c.state.serviceEnable & ~0x40) stb |= 0x40;        // service request
    return stb;
}

void SetMask(Context& c, std::uint8_t& mask) {
    double value = 0;
    if (c.Whole(0, 0, 255, value)) mask = static_cast<std::uint8_t>(value);
}

// ---- The table ------------------------------------------------------------------

constexpr Command kCommands[] = {
    {"*IDN", true, 0, 0, [](Context& c) { c.Reply("Quillform,Simulated Instrument,SIM0001,1.0"); }},
    {"*RST", false, 0, 0, [](Context& c) { c.state.Reset(); }},
    {"*CLS", false, 0, 0,
     [](Context& c) {
         c.state.errors.clear();
         c.state.eventStatus = 0;
     }},
    {"*OPC", false, 0, 0, [](Context& c) { c.state.eventStatus |= 0x01; }},
    {"*OPC", true, 0, 0, [](Context& c) { c.Reply("1"); }},
    {"*WAI", false, 0, 0, [](Context&) {}},
    {"*TRG", false, 0, 0, [](Context& c) { ++c.state.triggers; }},
    {"*TST", true, 0, 0, [](Context& c) { c.Reply("0"); }},
    {"*ESR", true, 0, 0,
     [](Context& c) {
         c.Reply(Number(c.state.eventStatus));
         c.state.eventStatus = 0;
     }},
    {"*ESE", false, 1, 1, [](Context& c) { SetMask(c, c.state.eventEnable); }},
    {"*ESE", true, 0, 0, [](Context& c) { c.Reply(Number(c.state.eventEnable)); }},
    {"*SRE", false, 1, 1, [](Context& c) { SetMask(c, c.state.serviceEnable); }},
    {"*SRE", true, 0, 0, [](Context& c) { c.Reply(Number(c.state.serviceEnable)); }},
    {"*STB", true, 0, 0, [](Context& c) { c.Reply(Number(StatusByte(c))); }},
    {"SYSTem:ERRor[:NEXT]", true, 0, 0,
     [](Context& c) {
         const int code = c.state.errors.empty() ? 0 : c.state.errors.front();
         if (!c.state.errors.empty()) c.state.errors.pop_front();
         c.Reply(std::to_string(code) + ",\"" + std::string(ErrorText(code)) + "\"");
     }},
    {"SYSTem:ERRor:COUNt", true, 0, 0,
     [](Context& c) { c.Reply(Number(static_cast<unsigned>(c.state.errors.size()))); }},
    {"SYSTem:VERSion", true, 0, 0, [](Context& c) { c.Reply("1999.0"); }},
    {"MEASure:VOLTage[:DC]", true, 0, 0, [](Context& c) { c.Reply("+1.23456789E+00"); }},
    {"WAVeform:POINts", false, 1, 1,
     [](Context& c) {
         double n = 0;
         if (c.Whole(0, 1, kMaxPoints, n)) c.state.points = static_cast<unsigned>(n);
     }},
    {"WAVeform:POINts", true, 0, 0, [](Context& c) { c.Reply(Number(c.state.points)); }},
    {"WAVeform:DATA", true, 0, 0,
     [](Context& c) {
         const auto settings = std::make_tuple(c.state.points, c.state.format, c.state.swapped);
         if (c.state.waveform.empty() || c.state.waveformMadeFor != settings) {
             c.state.waveform = Waveform(c.state);
             c.state.waveformMadeFor = settings;
         }
         c.Reply(c.state.waveform);
     }},
    {"FORMat[:DATA]", false, 1, 2, SetFormat},
    {"FORMat[:DATA]", true, 0, 0, FormatQuery},
    {"FORMat:BORDer", false, 1, 1, SetByteOrder},
    {"FORMat:BORDer", true, 0, 0, [](Context& c) { c.Reply(c.state.swapped ? "SWAP" : "NORM"); }},
    {"DATA", false, 1, 1,
     [](Context& c) {
         const Parameter* p = c.At(0);
         if (p->kind != Parameter::Kind::Block)
             c.Fail(kDataTypeError);
         else
             c.state.stored = p->text;
     }},
    {"DATA", true, 0, 0, [](Context& c) { c.Reply(BlockOf(c.state.stored)); }},
    {"DIAGnostic:SLOW", true, 0, 1,
     [](Context& c) {
         double ms = 3000;
         if (c.At(0) && !c.Whole(0, 0, kMaxDelayMs, ms)) return;
         c.replies.delay += std::chrono::milliseconds(static_cast<long long>(ms));
         c.Reply("1");
     }},
    {"DIAGnostic:BLOCk", true, 1, 1,
     [](Context& c) {
         double n = 0;
         if (!c.Whole(0, 0, kMaxBlockBytes, n)) return;
         std::string data(static_cast<std::size_t>(n), '\0');
         for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i & 0xFF);
         c.Reply(BlockOf(data));
     }},
};

// ---- Header matching ------------------------------------------------------------

struct Node {
    std::string shortForm, longForm;
    bool optional = false;
};

// "MEASure:VOLTage[:DC]" as its nodes.
std::vector<Node> Compile(std::string_view pattern) {
    std::vector<Node> nodes;
    bool optional = false;
    Node node;
    auto finish = [&] {
        if (!node.longForm.empty()) nodes.push_back(node);
        node = Node{};
        node.optional = optional;
    };
    for (char ch : pattern) {
        if (ch == '[' || ch == ']' || ch == ':') {
            finish();
            if (ch == '[') optional = true;
            if (ch == ']') optional = false;
            node.optional = optional;
            continue;
        }
        const char upper = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
        if (upper == ch) node.shortForm.push_back(ch);
        node.longForm.push_back(upper);
    }
    finish();
    return nodes;
}

bool Matches(const std::vector<std::string>& words, std::size_t i, const std::vector<Node>& nodes,
             std::size_t j) {
    if (j == nodes.size()) return i == words.size();
    const Node& n = nodes[j];
    if (i < words.size() && (words[i] == n.shortForm || words[i] == n.longForm) &&
        Matches(words, i + 1, nodes, j + 1))
        return true;
    return n.optional && Matches(words, i, nodes, j + 1);
}

const std::vector<std::vector<Node>>& CompiledPatterns() {
    static const std::vector<std::vector<Node>> compiled = [] {
        std::vector<std::vector<Node>> all;
        for (const Command& c : kCommands) all.push_back(Compile(c.pattern));
        return all;
    }();
    return compiled;
}

const Command* Find(const std::vector<std::string>& words, bool query) {
    const auto& patterns = CompiledPatterns();
    for (std::size_t k = 0; k < std::size(kCommands); ++k)
        if (kCommands[k].query == query && Matches(words, 0, patterns[k], 0)) return &kCommands[k];
    return nullptr;
}

}  // namespace

void Execute(InstrumentState& state, const Message& message, Replies& replies) {
    const ParsedMessage parsed = ParseMessage(message.text);
    std::vector<std::string> path;  // the header path a relative header continues
    for (const Unit& unit : parsed.units) {
        std::vector<std::string> words = unit.mnemonics;
        if (!unit.common && !unit.rooted) words.insert(words.begin(), path.begin(), path.end());
        const Command* command = Find(words, unit.query);
        if (!command && !unit.common && !unit.rooted && !path.empty()) {
            words = unit.mnemonics;  // not under the path: try it from the root
            command = Find(words, unit.query);
        }
        if (!command) {
            state.PushError(kUndefinedHeader);
            continue;
        }
        if (!unit.common) path.assign(words.begin(), words.end() - 1);
        if (unit.parameters.size() < command->minParameters) {
            state.PushError(kMissingParameter);
            continue;
        }
        if (unit.parameters.size() > command->maxParameters) {
            state.PushError(kParameterNotAllowed);
            continue;
        }
        Context context{state, unit, replies};
        command->run(context);
    }
    if (parsed.error != 0) state.PushError(parsed.error);
}

}  // namespace qf::sim
