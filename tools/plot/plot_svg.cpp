#include "plot_svg.h"

#include <fstream>

#include <fmt/core.h>

namespace qf::plot {

namespace {

constexpr double svgWidth = 800, svgHeight = 480;
constexpr double marginLeft = 90, marginRight = 20, marginTop = 40, marginBottom = 60;

std::string escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // Control characters are not allowed in XML 1.0 text.
                out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return out;
}

}  // namespace

std::string svgOf(const Trace& trace) {
    const Ticks xt = niceTicks(rangeOf(trace.x)), yt = niceTicks(rangeOf(trace.y));
    const double plotW = svgWidth - marginLeft - marginRight,
                 plotH = svgHeight - marginTop - marginBottom;
    auto px = [&](double x) {
        return marginLeft + (x - xt.range.low) / (xt.range.high - xt.range.low) * plotW;
    };
    auto py = [&](double y) {
        return marginTop + plotH - (y - yt.range.low) / (yt.range.high - yt.range.low) * plotH;
    };

    std::string svg = fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" "
        "viewBox=\"0 0 {0} {1}\" font-family=\"sans-serif\" font-size=\"12\">\n"
        "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        "<text class=\"title\" x=\"{2}\" y=\"24\" text-anchor=\"middle\" "
        "font-size=\"14\">{3}</text>\n",
        svgWidth, svgHeight, marginLeft + plotW / 2, escaped(trace.title));
    svg += "<g class=\"grid\" stroke=\"#ddd\">\n";
    for (double v : xt.values)
        svg += fmt::format("<line x1=\"{0:.2f}\" y1=\"{1}\" x2=\"{0:.2f}\" y2=\"{2}\"/>\n", px(v),
                           marginTop, marginTop + plotH);
    for (double v : yt.values)
        svg += fmt::format("<line x1=\"{1}\" y1=\"{0:.2f}\" x2=\"{2}\" y2=\"{0:.2f}\"/>\n", py(v),
                           marginLeft, marginLeft + plotW);
    svg += "</g>\n";
    svg += fmt::format(
        "<g class=\"axes\" stroke=\"black\">\n"
        "<line class=\"x-axis\" x1=\"{0}\" y1=\"{2}\" x2=\"{1}\" y2=\"{2}\"/>\n"
        "<line class=\"y-axis\" x1=\"{0}\" y1=\"{3}\" x2=\"{0}\" y2=\"{2}\"/>\n</g>\n",
        marginLeft, marginLeft + plotW, marginTop + plotH, marginTop);
    svg += "<g class=\"x-ticks\" text-anchor=\"middle\">\n";
    for (double v : xt.values)
        svg += fmt::format("<text x=\"{:.2f}\" y=\"{}\">{}</text>\n", px(v), marginTop + plotH + 18,
                           tickLabel(v));
    svg += "</g>\n<g class=\"y-ticks\" text-anchor=\"end\">\n";
    for (double v : yt.values)
        svg += fmt::format("<text x=\"{}\" y=\"{:.2f}\">{}</text>\n", marginLeft - 6, py(v) + 4,
                           tickLabel(v));
    svg += "</g>\n";
    svg += fmt::format(
        "<text class=\"x-label\" x=\"{}\" y=\"{}\" text-anchor=\"middle\">sample</text>\n"
        "<text class=\"y-label\" x=\"20\" y=\"{}\" text-anchor=\"middle\" "
        "transform=\"rotate(-90 20 {})\">value</text>\n",
        marginLeft + plotW / 2, svgHeight - 16, marginTop + plotH / 2, marginTop + plotH / 2);
    svg +=
        "<polyline class=\"trace\" fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"1.5\" points=\"";
    for (std::size_t i = 0; i < trace.x.size(); ++i)
        svg += fmt::format("{}{:.2f},{:.2f}", i ? " " : "", px(trace.x[i]), py(trace.y[i]));
    svg += "\"/>\n</svg>\n";
    return svg;
}

bool writeSvg(const Trace& trace, const std::string& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << svgOf(trace);
    out.close();
    return static_cast<bool>(out);
}

}  // namespace qf::plot
