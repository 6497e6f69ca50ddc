#include "commands.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include <fmt/core.h>

#include "failures.h"
#include "instrument.h"
#include "plot_svg.h"
#include "plot_terminal.h"
#include "shell.h"

namespace qf::cli {

namespace {

Outcome outcomeOf(const Options& o, bool withCommand = true) {
    Outcome out{o.address, std::nullopt};
    if (withCommand) out.command = o.command;
    return out;
}

std::string byteOrderOf(const Options& o) {
    return o.littleEndian ? "little" : "big";
}

// --plot: the terminal trace replaces the listed values; an SVG file is
// written beside the usual output.
void checkPlot(const Options& o) {
    if (!o.plot) return;
    if (o.plot->empty() && o.json)
        throw usage_error(
            "--plot without a file draws in the terminal, which --json leaves alone; "
            "give --plot FILE.svg");
    if (!o.plot->empty() && !o.plot->ends_with(".svg"))
        throw usage_error("--plot takes a file name ending in .svg, or nothing for the terminal");
}

// The values as a trace titled with the command; texts that are no numbers are left out.
plot::Trace traceOf(const ValueArray& values, const std::string& title,
                    std::size_t maxPoints = 8192) {
    return plot::traceOf(
        values.size(), [&values](std::size_t i) { return values.number(i); }, title, maxPoints);
}

// Prints the values, or draws them, as --plot asks.
void showValues(const Options& o, Printer& printer, NumberType type, const ValueArray& values,
                const std::string& byteOrder, const std::string& file) {
    if (o.plot && !o.plot->empty() && !plot::writeSvg(traceOf(values, o.command), *o.plot))
        throw file_failure("cannot write the plot to " + *o.plot);
    if (o.plot && o.plot->empty()) {
        if (!file.empty()) printer.series(outcomeOf(o), type, byteOrder, values, file);
        fmt::print("{}",
                   plot::terminalPlotOf(traceOf(values, o.command, 4096), plot::terminalColumns()));
        return;
    }
    printer.series(outcomeOf(o), type, byteOrder, values, file);
}

std::unique_ptr<ProgressBar> progressFor(const char* label) {
    return progressWanted() ? std::make_unique<ProgressBar>(label) : nullptr;
}

int runQuery(const Options& o, Printer& p) {
    Instrument instrument(o.address, o.timeout);
    p.response(outcomeOf(o), instrument.query(o.command));
    return ExitStatus_Success;
}

int runWrite(const Options& o, Printer& p) {
    Instrument instrument(o.address, o.timeout);
    instrument.write(o.command);
    p.sent(outcomeOf(o));
    return ExitStatus_Success;
}

int runRead(const Options& o, Printer& p) {
    Instrument instrument(o.address, o.timeout);
    p.response(outcomeOf(o, false), instrument.read());
    return ExitStatus_Success;
}

int runQueryNumber(const Options& o, Printer& p) {
    Instrument instrument(o.address, o.timeout);
    p.number(outcomeOf(o), instrument.queryNumber(o.command));
    return ExitStatus_Success;
}

int runQueryList(const Options& o, Printer& p) {
    checkPlot(o);
    const NumberType type = typeOrDefault(o, false);
    Instrument instrument(o.address, o.timeout);
    const auto values = instrument.queryList(o.command, type, o.separators);
    showValues(o, p, type, *values, "", "");
    return ExitStatus_Success;
}

int runQueryBlock(const Options& o, Printer& p) {
    checkPlot(o);
    const NumberType type = typeOrDefault(o, true);
    const auto progress = progressFor("reading block");
    Instrument instrument(o.address, o.timeout, progress.get());
    const auto values = instrument.queryBlock(o.command, type, !o.littleEndian);
    if (!o.out.empty()) {
        std::ofstream file(o.out, std::ios::binary | std::ios::trunc);
        file.write(values->bytes().data(), static_cast<std::streamsize>(values->bytes().size()));
        file.close();
        if (!file) throw file_failure("cannot write the block to " + o.out);
    }
    showValues(o, p, type, *values, byteOrderOf(o), o.out);
    return ExitStatus_Success;
}

int runWriteList(const Options& o, Printer& p) {
    const NumberType type = typeOrDefault(o, false);
    const std::string separator = o.separators.empty() ? "," : o.separators;
    Instrument instrument(o.address, o.timeout);
    instrument.writeList(o.command, o.values, type, separator);
    p.written(outcomeOf(o), type, "", o.values.size(), 0, "");
    return ExitStatus_Success;
}

int runWriteBlock(const Options& o, Printer& p) {
    const NumberType type = typeOrDefault(o, true);
    std::ifstream file(o.file, std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad() || !file.is_open()) throw file_failure("cannot read " + o.file);
    const auto progress = progressFor("writing block");
    Instrument instrument(o.address, o.timeout, progress.get());
    instrument.writeBlock(o.command, data, type, !o.littleEndian);
    p.written(outcomeOf(o), type, byteOrderOf(o), data.size() / blockElementSize(type), data.size(),
              o.file);
    return ExitStatus_Success;
}

struct Handler {
    const char* name;
    int (*run)(const Options&, Printer&);
};
constexpr Handler handlers[] = {
    {"query", runQuery},
    {"write", runWrite},
    {"read", runRead},
    {"query-number", runQueryNumber},
    {"query-list", runQueryList},
    {"query-block", runQueryBlock},
    {"write-list", runWriteList},
    {"write-block", runWriteBlock},
    {"shell", runShell},
};

}  // namespace

NumberType typeOrDefault(const Options& o, bool block) {
    return o.type.value_or(block ? NumberType_UI1 : NumberType_R8);
}

int runCommand(const Options& o, Printer& printer) {
    for (const Handler& h : handlers)
        if (o.subcommand == h.name) return h.run(o, printer);
    throw usage_error("no such subcommand: " + o.subcommand);
}

}  // namespace qf::cli
