#include "plot_svg.h"

#include <fstream>

#include <fmt/core.h>

#include "failures.h"

namespace qf::cli {

namespace {

constexpr double kWidth = 800, kHeight = 480;
constexpr double kLeft = 90, kRight = 20, kTop = 40, kBottom = 60;

std::string Escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                // Control characters are not allowed in XML 1.0 text.
                out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return out;
}

}  // namespace

std::string SvgOf(const Trace& trace) {
    const Ticks xt = NiceTicks(RangeOf(trace.x)), yt = NiceTicks(RangeOf(trace.y));
    const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
    auto px = [&](double x) {
        return kLeft + (x - xt.range.low) / (xt.range.high - xt.range.low) * plotW;
    };
    auto py = [&](double y) {
        return kTop + plotH - (y - yt.range.low) / (yt.range.high - yt.range.low) * plotH;
    };

    std::string svg = fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" "
        "viewBox=\"0 0 {0} {1}\" font-family=\"sans-serif\" font-size=\"12\">\n"
        "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        "<text class=\"title\" x=\"{2}\" y=\"24\" text-anchor=\"middle\" font-size=\"14\">{3}</text>\n",
        kWidth, kHeight, kLeft + plotW / 2, Escaped(trace.title));
    svg += "<g class=\"grid\" stroke=\"#ddd\">\n";
    for (double v : xt.values)
        svg += fmt::format("<line x1=\"{0:.2f}\" y1=\"{1}\" x2=\"{0:.2f}\" y2=\"{2}\"/>\n", px(v),
                           kTop, kTop + plotH);
    for (double v : yt.values)
        svg += fmt::format("<line x1=\"{1}\" y1=\"{0:.2f}\" x2=\"{2}\" y2=\"{0:.2f}\"/>\n", py(v),
                           kLeft, kLeft + plotW);
    svg += "</g>\n";
    svg += fmt::format(
        "<g class=\"axes\" stroke=\"black\">\n"
        "<line class=\"x-axis\" x1=\"{0}\" y1=\"{2}\" x2=\"{1}\" y2=\"{2}\"/>\n"
        "<line class=\"y-axis\" x1=\"{0}\" y1=\"{3}\" x2=\"{0}\" y2=\"{2}\"/>\n</g>\n",
        kLeft, kLeft + plotW, kTop + plotH, kTop);
    svg += "<g class=\"x-ticks\" text-anchor=\"middle\">\n";
    for (double v : xt.values)
        svg += fmt::format("<text x=\"{:.2f}\" y=\"{}\">{}</text>\n", px(v), kTop + plotH + 18,
                           TickLabel(v));
    svg += "</g>\n<g class=\"y-ticks\" text-anchor=\"end\">\n";
    for (double v : yt.values)
        svg += fmt::format("<text x=\"{}\" y=\"{:.2f}\">{}</text>\n", kLeft - 6, py(v) + 4,
                           TickLabel(v));
    svg += "</g>\n";
    svg += fmt::format(
        "<text class=\"x-label\" x=\"{}\" y=\"{}\" text-anchor=\"middle\">sample</text>\n"
        "<text class=\"y-label\" x=\"20\" y=\"{}\" text-anchor=\"middle\" "
        "transform=\"rotate(-90 20 {})\">value</text>\n",
        kLeft + plotW / 2, kHeight - 16, kTop + plotH / 2, kTop + plotH / 2);
    svg += "<polyline class=\"trace\" fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"1.5\" points=\"";
    for (std::size_t i = 0; i < trace.x.size(); ++i)
        svg += fmt::format("{}{:.2f},{:.2f}", i ? " " : "", px(trace.x[i]), py(trace.y[i]));
    svg += "\"/>\n</svg>\n";
    return svg;
}

void WriteSvg(const Trace& trace, const std::string& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << SvgOf(trace);
    out.close();
    if (!out) throw file_failure("cannot write the plot to " + file);
}

}  // namespace qf::cli
