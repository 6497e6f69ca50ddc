// A trace as an SVG drawing: a frame with both axes, round tick values with
// their labels, the axis labels, a title, and the trace as one polyline.
#pragma once

#include <string>

#include "plot_trace.h"

namespace qf::plot {

std::string svgOf(const Trace& trace);
// False when the file cannot be written.
[[nodiscard]] bool writeSvg(const Trace& trace, const std::string& file);

}  // namespace qf::plot
