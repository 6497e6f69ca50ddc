// A trace drawn in the terminal as text: a grid of characters with the value
// axis labelled on the left and the sample axis below.
#pragma once

#include <string>

#include "plot_trace.h"

namespace qf::plot {

// `columns` is the whole width of the drawing, labels included.
std::string terminalPlotOf(const Trace& trace, int columns = 80, int rows = 20);
// The width of the terminal on standard output, or 80.
int terminalColumns();

}  // namespace qf::plot
