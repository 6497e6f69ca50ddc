// A trace as an SVG drawing: a frame with both axes, round tick values with
// their labels, the axis labels, a title, and the trace as one polyline.
#pragma once

#include <string>

#include "plot_trace.h"

namespace qf::cli {

std::string svgOf(const Trace& trace);
// Throws file_failure when the file cannot be written.
void writeSvg(const Trace& trace, const std::string& file);

}  // namespace qf::cli
