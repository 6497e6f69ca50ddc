#include "plot_trace.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

namespace qf::plot {

Trace traceOf(std::size_t count, const std::function<double(std::size_t)>& valueAt,
              std::string title, std::size_t maxPoints) {
    Trace t;
    t.title = std::move(title);
    auto keep = [&](std::size_t i) {
        const double y = valueAt(i);
        if (!std::isfinite(y)) return;
        t.x.push_back(static_cast<double>(i));
        t.y.push_back(y);
    };
    if (count <= maxPoints) {
        for (std::size_t i = 0; i < count; ++i) keep(i);
        return t;
    }
    const std::size_t stretches = std::max<std::size_t>(maxPoints / 2, 1);
    for (std::size_t s = 0; s < stretches; ++s) {
        const std::size_t begin = s * count / stretches, end = (s + 1) * count / stretches;
        std::size_t lo = begin, hi = begin;
        for (std::size_t i = begin; i < end; ++i) {
            const double y = valueAt(i);
            if (y < valueAt(lo)) lo = i;
            if (y > valueAt(hi)) hi = i;
        }
        keep(std::min(lo, hi));
        if (lo != hi) keep(std::max(lo, hi));
    }
    return t;
}

Trace traceOf(std::span<const double> values, std::string title, std::size_t maxPoints) {
    return traceOf(
        values.size(), [values](std::size_t i) { return values[i]; }, std::move(title), maxPoints);
}

Range rangeOf(const std::vector<double>& v) {
    if (v.empty()) return {};
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    if (*lo == *hi) return {*lo - 1, *hi + 1};
    return {*lo, *hi};
}

Ticks niceTicks(Range r, int wanted) {
    const double raw = (r.high - r.low) / std::max(wanted - 1, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power * 10;
    for (double m : {1.0, 2.0, 5.0}) {
        if (raw <= m * power) {
            step = m * power;
            break;
        }
    }
    Ticks t;
    const double first = std::floor(r.low / step) * step, last = std::ceil(r.high / step) * step;
    for (double v = first; v <= last + step / 2; v += step)
        t.values.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    t.range = {first, last};
    return t;
}

std::string tickLabel(double v) {
    return fmt::format("{:.6g}", v);
}

}  // namespace qf::plot
