// A series of values as a trace to draw: sample index against value, and the
// axis ticks both drawings (terminal and SVG) share.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qf::plot {

struct Trace {
    std::vector<double> x, y;  // values that are not finite are left out
    std::string title;
};

// The trace of `count` values, value i given by valueAt(i). At most maxPoints
// points: a longer series keeps the smallest and the largest value of each
// stretch, in their order, so peaks are never lost.
Trace traceOf(std::size_t count, const std::function<double(std::size_t)>& valueAt,
              std::string title, std::size_t maxPoints = 8192);
Trace traceOf(std::span<const double> values, std::string title, std::size_t maxPoints = 8192);

struct Range {
    double low = 0, high = 1;
};
// The smallest and largest finite value; a flat or empty series gets a span.
Range rangeOf(const std::vector<double>& v);

// Round tick values (1, 2 or 5 times a power of ten) covering the range, and
// the range widened to the outer ticks.
struct Ticks {
    std::vector<double> values;
    Range range;
};
Ticks niceTicks(Range r, int wanted = 6);
std::string tickLabel(double v);

}  // namespace qf::plot
