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

Outcome OutcomeOf(const Options& o, bool withCommand = true) {
    Outcome out{o.address, std::nullopt};
    if (withCommand) out.command = o.command;
    return out;
}

std::string ByteOrderOf(const Options& o) {
    return o.littleEndian ? "little" : "big";
}

// --plot: the terminal trace replaces the listed values; an SVG file is
// written beside the usual output.
void CheckPlot(const Options& o) {
    if (!o.plot) return;
    if (o.plot->empty() && o.json)
        throw usage_error("--plot without a file draws in the terminal, which --json leaves alone; "
                          "give --plot FILE.svg");
    if (!o.plot->empty() && !o.plot->ends_with(".svg"))
        throw usage_error("--plot takes a file name ending in .svg, or nothing for the terminal");
}

// Prints the values, or draws them, as --plot asks.
void ShowValues(const Options& o, Printer& printer, NumberType type, const ValueArray& values,
                const std::string& byteOrder, const std::string& file) {
    if (o.plot && !o.plot->empty()) WriteSvg(TraceOf(values, o.command), *o.plot);
    if (o.plot && o.plot->empty()) {
        if (!file.empty()) printer.Values(OutcomeOf(o), type, byteOrder, values, file);
        fmt::print("{}", TerminalPlotOf(TraceOf(values, o.command, 4096), TerminalColumns()));
        return;
    }
    printer.Values(OutcomeOf(o), type, byteOrder, values, file);
}

std::unique_ptr<ProgressBar> ProgressFor(const char* label) {
    return ProgressWanted() ? std::make_unique<ProgressBar>(label) : nullptr;
}

int Query(const Options& o, Printer& p) {
    Instrument instrument(o.address, o.timeout);
    p.Response(OutcomeOf(o), instrument.Query(o.command));
    return kExitSuccess;
}

int Write(const Options& o, Printer& p) {
    Instrument instrument(o.address, o.timeout);
    instrument.Write(o.command);
    p.Sent(OutcomeOf(o));
    return kExitSuccess;
}

int Read(const Options& o, Printer& p) {
    Instrument instrument(o.address, o.timeout);
    p.Response(OutcomeOf(o, false), instrument.Read());
    return kExitSuccess;
}

int QueryNumber(const Options& o, Printer& p) {
    Instrument instrument(o.address, o.timeout);
    p.Number(OutcomeOf(o), instrument.QueryNumber(o.command));
    return kExitSuccess;
}

int QueryList(const Options& o, Printer& p) {
    CheckPlot(o);
    const NumberType type = TypeOrDefault(o, false);
    Instrument instrument(o.address, o.timeout);
    const auto values = instrument.QueryList(o.command, type, o.separators);
    ShowValues(o, p, type, *values, "", "");
    return kExitSuccess;
}

int QueryBlock(const Options& o, Printer& p) {
    CheckPlot(o);
    const NumberType type = TypeOrDefault(o, true);
    const auto progress = ProgressFor("reading block");
    Instrument instrument(o.address, o.timeout, progress.get());
    const auto values = instrument.QueryBlock(o.command, type, !o.littleEndian);
    if (!o.out.empty()) {
        std::ofstream file(o.out, std::ios::binary | std::ios::trunc);
        file.write(values->bytes().data(), static_cast<std::streamsize>(values->bytes().size()));
        file.close();
        if (!file) throw file_failure("cannot write the block to " + o.out);
    }
    ShowValues(o, p, type, *values, ByteOrderOf(o), o.out);
    return kExitSuccess;
}

int WriteList(const Options& o, Printer& p) {
    const NumberType type = TypeOrDefault(o, false);
    const std::string separator = o.separators.empty() ? "," : o.separators;
    Instrument instrument(o.address, o.timeout);
    instrument.WriteList(o.command, o.values, type, separator);
    p.Written(OutcomeOf(o), type, "", o.values.size(), 0, "");
    return kExitSuccess;
}

int WriteBlock(const Options& o, Printer& p) {
    const NumberType type = TypeOrDefault(o, true);
    std::ifstream file(o.file, std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad() || !file.is_open()) throw file_failure("cannot read " + o.file);
    const auto progress = ProgressFor("writing block");
    Instrument instrument(o.address, o.timeout, progress.get());
    instrument.WriteBlock(o.command, data, type, !o.littleEndian);
    p.Written(OutcomeOf(o), type, ByteOrderOf(o), data.size() / BlockElementSize(type),
              data.size(), o.file);
    return kExitSuccess;
}

int Shell(const Options& o, Printer& p) {
    return RunShell(o, p);
}

struct Handler {
    const char* name;
    int (*run)(const Options&, Printer&);
};
constexpr Handler kHandlers[] = {
    {"query", Query},           {"write", Write},
    {"read", Read},             {"query-number", QueryNumber},
    {"query-list", QueryList},  {"query-block", QueryBlock},
    {"write-list", WriteList},  {"write-block", WriteBlock},
    {"shell", Shell},
};

}  // namespace

NumberType TypeOrDefault(const Options& o, bool block) {
    return o.type.value_or(block ? NumberType_UI1 : NumberType_R8);
}

int RunCommand(const Options& o, Printer& printer) {
    for (const Handler& h : kHandlers)
        if (o.subcommand == h.name) return h.run(o, printer);
    throw usage_error("no such subcommand: " + o.subcommand);
}

}  // namespace qf::cli
