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

constexpr double maxDelayMs = 600000;

struct Context {
    InstrumentState& state;
    const Unit& unit;
    Replies& replies;

    // A reply the message's reply has no room left for is refused.
    void reply(std::string text) {
        if (!replies.add(std::move(text), state.limits.replyBytes)) fail(outOfMemory);
    }
    // Whether a reply part of n bytes would still fit.
    bool roomFor(std::size_t n) const {
        return n < state.limits.replyBytes && replies.joined.size() < state.limits.replyBytes - n;
    }
    const Parameter* at(std::size_t i) const {
        return i < unit.parameters.size() ? &unit.parameters[i] : nullptr;
    }
    // Parameter i as a whole number within [low, high]; false (with the error
    // queued) when it is not one.
    bool whole(std::size_t i, double low, double high, double& value) {
        const Parameter* p = at(i);
        if (p->kind != Parameter::Kind::Number) return fail(dataTypeError);
        if (p->number != std::floor(p->number) || p->number < low || p->number > high)
            return fail(dataOutOfRange);
        value = p->number;
        return true;
    }
    bool fail(int code) {
        state.pushError(code);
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

std::string numberText(unsigned value) {
    return std::to_string(value);
}

std::string blockOf(std::string_view data) {
    const std::string length = std::to_string(data.size());
    std::string block = "#" + std::to_string(length.size()) + length;
    block.append(data);
    return block;
}

double sample(unsigned i, unsigned n) {
    return std::sin(2 * std::numbers::pi * i / n);
}

// Appends `value`'s bytes in the instrument's byte order.
template <class T>
void appendBytes(std::string& out, T value, bool swapped) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    if (!swapped) std::reverse(bytes, bytes + sizeof(T));  // the machine is little-endian
    out.append(bytes, sizeof(T));
}
static_assert(std::endian::native == std::endian::little);

std::string makeWaveform(const InstrumentState& s) {
    const unsigned n = s.points;
    std::string data;
    if (s.format == DataFormat::Ascii) {
        data.reserve(static_cast<std::size_t>(n) * 24);
        char text[32];
        for (unsigned i = 0; i < n; ++i) {
            if (i > 0) data.push_back(',');
            const auto end = std::to_chars(text, text + sizeof text, sample(i, n)).ptr;
            data.append(text, end);
        }
        return data;
    }
    struct Form {
        DataFormat format;
        std::size_t size;
    };
    constexpr std::array<Form, 4> elementSizes{{{DataFormat::Real32, 4},
                                                {DataFormat::Real64, 8},
                                                {DataFormat::Int16, 2},
                                                {DataFormat::Int32, 4}}};
    std::size_t size = 0;
    for (const Form& f : elementSizes)
        if (f.format == s.format) size = f.size;
    data.reserve(static_cast<std::size_t>(n) * size);
    for (unsigned i = 0; i < n; ++i) {
        const double x = sample(i, n);
        switch (s.format) {
            case DataFormat::Real32:
                appendBytes(data, static_cast<float>(x), s.swapped);
                break;
            case DataFormat::Real64:
                appendBytes(data, x, s.swapped);
                break;
            case DataFormat::Int16:
                appendBytes(data, static_cast<std::int16_t>(std::lround(x * 32767)), s.swapped);
                break;
            default:
                appendBytes(data, static_cast<std::int32_t>(std::lround(x * 2147483647.0)),
                            s.swapped);
                break;
        }
    }
    return blockOf(data);
}

// ---- Formats ------------------------------------------------------------------

struct FormatName {
    std::string_view shortName, longName;
    DataFormat defaultFormat;
    // Lengths that may follow, with the format each selects.
    std::array<std::pair<int, DataFormat>, 2> lengths;
};
constexpr std::array<FormatName, 3> formatNames{{
    {"ASC", "ASCII", DataFormat::Ascii, {{{0, DataFormat::Ascii}, {0, DataFormat::Ascii}}}},
    {"REAL", "REAL", DataFormat::Real32, {{{32, DataFormat::Real32}, {64, DataFormat::Real64}}}},
    {"INT", "INTEGER", DataFormat::Int16, {{{16, DataFormat::Int16}, {32, DataFormat::Int32}}}},
}};
constexpr std::array<std::pair<DataFormat, std::string_view>, 5> formatReplies{{
    {DataFormat::Ascii, "ASC"},
    {DataFormat::Real32, "REAL,32"},
    {DataFormat::Real64, "REAL,64"},
    {DataFormat::Int16, "INT,16"},
    {DataFormat::Int32, "INT,32"},
}};

void setFormat(Context& c) {
    const Parameter* name = c.at(0);
    if (name->kind != Parameter::Kind::Characters) {
        c.fail(dataTypeError);
        return;
    }
    for (const FormatName& f : formatNames) {
        if (name->text != f.shortName && name->text != f.longName) continue;
        const Parameter* length = c.at(1);
        if (!length) {
            c.state.format = f.defaultFormat;
            return;
        }
        if (length->kind != Parameter::Kind::Number) {
            c.fail(dataTypeError);
            return;
        }
        for (const auto& [bits, format] : f.lengths)
            if (bits != 0 && length->number == bits) {
                c.state.format = format;
                return;
            }
        c.fail(illegalParameterValue);
        return;
    }
    c.fail(illegalParameterValue);
}

void formatQuery(Context& c) {
    for (const auto& [format, reply] : formatReplies)
        if (format == c.state.format) c.reply(std::string(reply));
}

void setByteOrder(Context& c) {
    const Parameter* p = c.at(0);
    if (p->kind != Parameter::Kind::Characters) {
        c.fail(dataTypeError);
    } else if (p->text == "NORM" || p->text == "NORMAL") {
        c.state.swapped = false;
    } else if (p->text == "SWAP" || p->text == "SWAPPED") {
        c.state.swapped = true;
    } else {
        c.fail(illegalParameterValue);
    }
}

// ---- Status ---------------------------------------------------------------------

std::uint8_t statusByte(const Context& c) {
    return c.state.statusByte(c.replies.count > 0);
}

void setMask(Context& c, std::uint8_t& mask) {
    double value = 0;
    if (c.whole(0, 0, 255, value)) mask = static_cast<std::uint8_t>(value);
}

// ---- The table ------------------------------------------------------------------

constexpr Command commands[] = {
    {"*IDN", true, 0, 0, [](Context& c) { c.reply("Quillform,Simulated Instrument,SIM0001,1.0"); }},
    {"*RST", false, 0, 0, [](Context& c) { c.state.reset(); }},
    {"*CLS", false, 0, 0,
     [](Context& c) {
         c.state.errors.clear();
         c.state.eventStatus = 0;
     }},
    {"*OPC", false, 0, 0, [](Context& c) { c.state.eventStatus |= 0x01; }},
    {"*OPC", true, 0, 0, [](Context& c) { c.reply("1"); }},
    {"*WAI", false, 0, 0, [](Context&) {}},
    {"*TRG", false, 0, 0, [](Context& c) { ++c.state.triggers; }},
    {"*TST", true, 0, 0, [](Context& c) { c.reply("0"); }},
    {"*ESR", true, 0, 0,
     [](Context& c) {
         c.reply(numberText(c.state.eventStatus));
         c.state.eventStatus = 0;
     }},
    {"*ESE", false, 1, 1, [](Context& c) { setMask(c, c.state.eventEnable); }},
    {"*ESE", true, 0, 0, [](Context& c) { c.reply(numberText(c.state.eventEnable)); }},
    {"*SRE", false, 1, 1, [](Context& c) { setMask(c, c.state.serviceEnable); }},
    {"*SRE", true, 0, 0, [](Context& c) { c.reply(numberText(c.state.serviceEnable)); }},
    {"*STB", true, 0, 0, [](Context& c) { c.reply(numberText(statusByte(c))); }},
    {"SYSTem:ERRor[:NEXT]", true, 0, 0,
     [](Context& c) {
         const int code = c.state.errors.empty() ? 0 : c.state.errors.front();
         if (!c.state.errors.empty()) c.state.errors.pop_front();
         c.reply(std::to_string(code) + ",\"" + std::string(errorText(code)) + "\"");
     }},
    {"SYSTem:ERRor:COUNt", true, 0, 0,
     [](Context& c) { c.reply(numberText(static_cast<unsigned>(c.state.errors.size()))); }},
    {"SYSTem:VERSion", true, 0, 0, [](Context& c) { c.reply("1999.0"); }},
    {"MEASure:VOLTage[:DC]", true, 0, 0, [](Context& c) { c.reply("+1.23456789E+00"); }},
    {"WAVeform:POINts", false, 1, 1,
     [](Context& c) {
         double n = 0;
         if (c.whole(0, 1, c.state.limits.waveformPoints, n))
             c.state.points = static_cast<unsigned>(n);
     }},
    {"WAVeform:POINts", true, 0, 0, [](Context& c) { c.reply(numberText(c.state.points)); }},
    {"WAVeform:DATA", true, 0, 0,
     [](Context& c) {
         const auto settings = std::make_tuple(c.state.points, c.state.format, c.state.swapped);
         if (c.state.waveform.empty() || c.state.waveformMadeFor != settings) {
             c.state.waveform = makeWaveform(c.state);
             c.state.waveformMadeFor = settings;
         }
         c.reply(c.state.waveform);
     }},
    {"FORMat[:DATA]", false, 1, 2, setFormat},
    {"FORMat[:DATA]", true, 0, 0, formatQuery},
    {"FORMat:BORDer", false, 1, 1, setByteOrder},
    {"FORMat:BORDer", true, 0, 0, [](Context& c) { c.reply(c.state.swapped ? "SWAP" : "NORM"); }},
    {"DATA", false, 1, 1,
     [](Context& c) {
         const Parameter* p = c.at(0);
         if (p->kind != Parameter::Kind::Block)
             c.fail(dataTypeError);
         else
             c.state.stored = p->text;
     }},
    {"DATA", true, 0, 0, [](Context& c) { c.reply(blockOf(c.state.stored)); }},
    {"DIAGnostic:SLOW", true, 0, 1,
     [](Context& c) {
         double ms = 3000;
         if (c.at(0) && !c.whole(0, 0, maxDelayMs, ms)) return;
         c.replies.delay += std::chrono::milliseconds(static_cast<long long>(ms));
         c.reply("1");
     }},
    {"DIAGnostic:BLOCk", true, 1, 1,
     [](Context& c) {
         double n = 0;
         if (!c.whole(0, 0, static_cast<double>(c.state.limits.blockBytes), n)) return;
         // Refused before its data is made.
         const std::size_t bytes = static_cast<std::size_t>(n);
         if (!c.roomFor(bytes + 2 + std::to_string(bytes).size())) {
             c.fail(outOfMemory);
             return;
         }
         std::string data(bytes, '\0');
         for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i & 0xFF);
         c.reply(blockOf(data));
     }},
};

// ---- Header matching ------------------------------------------------------------

struct Node {
    std::string shortForm, longForm;
    bool optional = false;
};

// "MEASure:VOLTage[:DC]" as its nodes.
std::vector<Node> compile(std::string_view pattern) {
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

bool matches(const std::vector<std::string>& words, std::size_t i, const std::vector<Node>& nodes,
             std::size_t j) {
    if (j == nodes.size()) return i == words.size();
    const Node& n = nodes[j];
    if (i < words.size() && (words[i] == n.shortForm || words[i] == n.longForm) &&
        matches(words, i + 1, nodes, j + 1))
        return true;
    return n.optional && matches(words, i, nodes, j + 1);
}

const std::vector<std::vector<Node>>& compiledPatterns() {
    static const std::vector<std::vector<Node>> compiled = [] {
        std::vector<std::vector<Node>> all;
        for (const Command& c : commands) all.push_back(compile(c.pattern));
        return all;
    }();
    return compiled;
}

const Command* findCommand(const std::vector<std::string>& words, bool query) {
    const auto& patterns = compiledPatterns();
    for (std::size_t k = 0; k < std::size(commands); ++k)
        if (commands[k].query == query && matches(words, 0, patterns[k], 0)) return &commands[k];
    return nullptr;
}

}  // namespace

void execute(InstrumentState& state, const Message& message, Replies& replies) {
    std::vector<std::string> path;  // the header path a relative header continues
    const int error = parseMessage(message.text, [&](Unit&& unit) {
        std::vector<std::string> words = unit.mnemonics;
        if (!unit.common && !unit.rooted) words.insert(words.begin(), path.begin(), path.end());
        const Command* command = findCommand(words, unit.query);
        if (!command && !unit.common && !unit.rooted && !path.empty()) {
            words = unit.mnemonics;  // not under the path: try it from the root
            command = findCommand(words, unit.query);
        }
        if (!command) {
            state.pushError(undefinedHeader);
            return;
        }
        if (!unit.common) path.assign(words.begin(), words.end() - 1);
        if (unit.parameters.size() < command->minParameters) {
            state.pushError(missingParameter);
            return;
        }
        if (unit.parameters.size() > command->maxParameters) {
            state.pushError(parameterNotAllowed);
            return;
        }
        Context context{state, unit, replies};
        command->run(context);
    });
    if (error != 0) state.pushError(error);
}

}  // namespace qf::sim
