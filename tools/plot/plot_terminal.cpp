#include "plot_terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

namespace qf::plot {

int terminalColumns() {
    winsize size{};
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 40)
        return size.ws_col;
    return 80;
}

std::string terminalPlotOf(const Trace& trace, int columns, int rows) {
    const Range xr = rangeOf(trace.x), yr = rangeOf(trace.y);
    const std::string top = tickLabel(yr.high), bottom = tickLabel(yr.low);
    const int labelWidth = static_cast<int>(std::max(top.size(), bottom.size()));
    const int width = std::max(columns - labelWidth - 2, 10);
    std::vector<std::string> grid(static_cast<std::size_t>(rows),
                                  std::string(static_cast<std::size_t>(width), ' '));
    auto column = [&](double x) {
        return std::clamp(
            static_cast<int>(std::lround((x - xr.low) / (xr.high - xr.low) * (width - 1))), 0,
            width - 1);
    };
    auto row = [&](double y) {
        return std::clamp(
            static_cast<int>(std::lround((yr.high - y) / (yr.high - yr.low) * (rows - 1))), 0,
            rows - 1);
    };
    // Each point is joined to the one before by a vertical run in its
    // column, so that steep edges read as lines, not scattered dots.
    int lastRow = -1, lastColumn = -1;
    for (std::size_t i = 0; i < trace.x.size(); ++i) {
        const int c = column(trace.x[i]), r = row(trace.y[i]);
        int from = r, to = r;
        if (lastRow >= 0 && c - lastColumn <= 1) {
            from = std::min(r, lastRow);
            to = std::max(r, lastRow);
        }
        for (int k = from; k <= to; ++k)
            grid[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)] = '*';
        lastRow = r;
        lastColumn = c;
    }

    std::string out;
    if (!trace.title.empty()) out += fmt::format("{:>{}}  {}\n", "", labelWidth, trace.title);
    for (int r = 0; r < rows; ++r) {
        const std::string label = r == 0 ? top : r == rows - 1 ? bottom : "";
        out += fmt::format("{:>{}} |{}\n", label, labelWidth, grid[static_cast<std::size_t>(r)]);
    }
    out += fmt::format("{:>{}} +{}\n", "", labelWidth,
                       std::string(static_cast<std::size_t>(width), '-'));
    const std::string first = tickLabel(xr.low), last = tickLabel(xr.high);
    const int gap = std::max(width - static_cast<int>(first.size() + last.size()), 1);
    out += fmt::format("{:>{}}  {}{:>{}}\n", "", labelWidth, first, last,
                       gap + static_cast<int>(last.size()));
    out += fmt::format("{:>{}}  {:^{}}\n", "", labelWidth, "sample", width);
    return out;
}

}  // namespace qf::plot
