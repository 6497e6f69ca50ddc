// The command line: the subcommands, their arguments and options.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "quillform/formattedio.h"

namespace qf::cli {

struct Options {
    std::string subcommand;  // "query", "write", ...
    std::string address;
    std::optional<long> timeout;  // milliseconds
    bool json = false;
    std::string command;
    std::optional<NumberType> type;  // none: R8, or UI1 for blocks
    std::string separators;          // what separates list items; empty: the defaults
    bool littleEndian = false;
    std::string out;                  // query-block: the file the block goes to
    std::optional<std::string> plot;  // "" draws in the terminal; otherwise an .svg file
    std::vector<std::string> values;  // write-list
    std::string file;                 // write-block
};

// Defines every subcommand on `app`; parsing fills `options`.
void defineArguments(CLI::App& app, Options& options);

}  // namespace qf::cli
