/*
 * Draws the chart as one SVG string and writes it to disk in a single step at the end. write_plot
 * first finds the range of the data, pads it and sets up one Scale for each axis; the band, lines,
 * tick labels and marks then get their pixels from those two or from the fixed margins. The order
 * of the pieces matters, because SVG paints later elements over earlier ones: background, band,
 * axes, then the points on top.
 */
#include "run_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "run_record.h"

namespace tool {

namespace {

// Pixels. The four margins leave a drawing area from x 80 to 700 and y 40 to 360.
constexpr double width = 720, height = 420, left = 80, right = 20, top = 40, bottom = 60;

std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Title and unit are free text inside XML, so markup characters are replaced. Control characters
// become spaces, since XML 1.0 forbids most of them.
std::string escaped(const std::string &text) {
    std::string out;
    for (char c : text) {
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
            // Without the cast, the bytes of a UTF-8 character would be negative where char is
            // signed, and would turn into spaces.
            out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return out;
}

struct Scale {
    double low, high, from, to; // data range onto pixels
    double at(double v) const {
        // Linear: with 0 to 10 onto 80 to 700, the value 5 lands on 390. An empty range gives the
        // middle instead of a division by zero. from may be larger than to, which is how the y
        // axis is turned over.
        return high > low ? from + (v - low) / (high - low) * (to - from) : (from + to) / 2;
    }
};

} // namespace

void write_plot(const std::string &path, const std::vector<PlotPoint> &points,
                const std::string &unit, const std::string &title) {
    // These ranges stand when there are no points, so that an empty plot still has axes.
    double xlo = 0, xhi = 1, ylo = -1, yhi = 1;
    if (!points.empty()) {
        xlo = xhi = points.front().value;
        ylo = yhi = 0;
    }
    for (const PlotPoint &p : points) {
        xlo = std::min(xlo, p.value);
        xhi = std::max(xhi, p.value);
        // The y range reaches as far as the larger of deviation and tolerance, equally up and
        // down, which keeps the zero line in the middle. A deviation of 0.2 with a tolerance of
        // 0.5 gives -0.5 to 0.5; a negative tolerance means none and counts as 0.
        double reach = std::max(std::fabs(p.deviation), p.tolerance > 0 ? p.tolerance : 0);
        ylo = std::min(ylo, -reach);
        yhi = std::max(yhi, reach);
    }
    // A single asked value has no width to scale by: 5 becomes 4 to 6.
    if (xhi == xlo) {
        xlo -= 1;
        xhi += 1;
    }
    // Happens when the deviations are all zero and no tolerance is above zero.
    if (yhi == ylo) {
        ylo = -1;
        yhi = 1;
    }
    double xpad = (xhi - xlo) * 0.05, ypad = (yhi - ylo) * 0.1;
    Scale x{xlo - xpad, xhi + xpad, left, width - right};
    // Pixels count downward in SVG, so the low end goes to the bottom edge.
    Scale y{ylo - ypad, yhi + ypad, height - bottom, top};

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      num(width) + "\" height=\"" + num(height) + "\" viewBox=\"0 0 " + num(width) +
                      " " + num(height) + "\" font-family=\"sans-serif\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + num(width / 2) + "\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">" +
           escaped(title) + "</text>\n";
    // The tolerance band: between the points, joined in the order of the values.
    std::vector<PlotPoint> sorted = points;
    // Sorts a copy: the band would cross itself if the values went back and forth. Points without
    // a tolerance are left out below, and the band runs straight over the gap.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const PlotPoint &a, const PlotPoint &b) { return a.value < b.value; });
    std::string upper, lower;
    for (const PlotPoint &p : sorted)
        if (p.tolerance >= 0) {
            // Appended piece by piece: GCC 12 takes "x" + std::string&& for an overlapping copy.
            if (!upper.empty())
                upper += ' ';
            upper += num(x.at(p.value));
            upper += ',';
            upper += num(y.at(p.tolerance));
            std::string corner = num(x.at(p.value));
            corner += ',';
            corner += num(y.at(-p.tolerance));
            if (!lower.empty())
                corner += ' ';
            // Put in front, so the lower edge runs right to left. For values 1 and 2 the polygon
            // goes 1, 2 along the top, then 2, 1 back along the bottom, and closes without
            // crossing.
            lower = corner + lower;
        }
    if (!upper.empty())
        svg += "<polygon class=\"tolerance\" points=\"" + upper + " " + lower +
               "\" fill=\"#9ecae1\" fill-opacity=\"0.5\" stroke=\"#3182bd\"/>\n";
    // Axes, the zero line and the ticks.
    svg += "<line x1=\"" + num(left) + "\" y1=\"" + num(top) + "\" x2=\"" + num(left) + "\" y2=\"" +
           num(height - bottom) + "\" stroke=\"black\"/>\n";
    svg += "<line x1=\"" + num(left) + "\" y1=\"" + num(height - bottom) + "\" x2=\"" +
           num(width - right) + "\" y2=\"" + num(height - bottom) + "\" stroke=\"black\"/>\n";
    svg += "<line x1=\"" + num(left) + "\" y1=\"" + num(y.at(0)) + "\" x2=\"" + num(width - right) +
           "\" y2=\"" + num(y.at(0)) + "\" stroke=\"gray\" stroke-dasharray=\"4 3\"/>\n";
    // Five labels an axis, spread over the padded range, so they are seldom round: values 0 to 10
    // are labelled -0.5, 2.25, 5, 7.75 and 10.5.
    for (int i = 0; i <= 4; ++i) {
        double xv = x.low + (x.high - x.low) * i / 4, yv = y.low + (y.high - y.low) * i / 4;
        svg += "<text x=\"" + num(x.at(xv)) + "\" y=\"" + num(height - bottom + 18) +
               "\" text-anchor=\"middle\" font-size=\"11\">" + reading_text(xv) + "</text>\n";
        svg += "<text x=\"" + num(left - 6) + "\" y=\"" + num(y.at(yv) + 4) +
               "\" text-anchor=\"end\" font-size=\"11\">" + reading_text(yv) + "</text>\n";
    }
    svg += "<text x=\"" + num((left + width - right) / 2) + "\" y=\"" + num(height - 16) +
           "\" text-anchor=\"middle\" font-size=\"13\">asked value (" + escaped(unit) +
           ")</text>\n";
    svg += "<text transform=\"translate(18 " + num((top + height - bottom) / 2) +
           ") rotate(-90)\" text-anchor=\"middle\" font-size=\"13\">deviation (" + escaped(unit) +
           ")</text>\n";
    for (const PlotPoint &p : points) {
        // The cross starts at the point, moves 6 up and left, and draws two strokes of 12, so its
        // centre is the point.
        std::string cx = num(x.at(p.value)), cy = num(y.at(p.deviation));
        if (p.failed)
            svg += "<path class=\"failed\" d=\"M" + cx + " " + cy +
                   " m-6 -6 l12 12 m0 -12 l-12 12\" "
                   "stroke=\"#d62728\" stroke-width=\"3\"/>\n";
        else
            svg += "<circle class=\"passed\" cx=\"" + cx + "\" cy=\"" + cy +
                   "\" r=\"5\" fill=\"#2ca02c\"/>\n";
    }
    svg += "</svg>\n";
    std::ofstream out(path, std::ios::binary);
    out << svg;
    // Flushed before the test, so that a failure to write buffered bytes is seen. A file that did
    // not open fails the same test.
    out.flush();
    if (!out)
        throw std::runtime_error("cannot write the plot " + path);
}

} // namespace tool
