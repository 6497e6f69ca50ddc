// The interactive shell: one instrument, one line per command. A line whose
// first word ends in '?' is a query and its response is printed; any other
// line is sent as it is. Lines starting with ':' are the shell's own:
//   :read  :number QUERY  :list [TYPE] QUERY  :block [TYPE] QUERY
//   :timeout MS  :help  :quit
// On a terminal lines are edited with libedit and kept in a history file
// ($XDG_STATE_HOME/quillform/history, else ~/.local/state/quillform/history);
// otherwise they are read plainly from standard input.
#pragma once

#include <string>

#include "arguments.h"
#include "output_format.h"

namespace qf::cli {

// 0 when every line succeeded, 1 when one failed (each failure is printed as
// it happens and the shell goes on); opening the instrument is thrown.
int runShell(const Options& options, Printer& printer);

// Where the history is kept; empty when no home directory is known.
std::string historyFile();

}  // namespace qf::cli
