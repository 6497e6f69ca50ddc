// Carrying out one subcommand: open the instrument, do the work, print.
#pragma once

#include "arguments.h"
#include "output_format.h"

namespace qf::cli {

// The exit status; failures are thrown (instrument_failure, usage_error,
// file_failure) and reported by the caller.
int runCommand(const Options& options, Printer& printer);

// The type a command uses when --type is not given: bytes for blocks, R8 otherwise.
NumberType typeOrDefault(const Options& options, bool block);

}  // namespace qf::cli
