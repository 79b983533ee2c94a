// The plot of a run: deviation against the asked value, the tolerance band
// shaded and failed points marked, as an SVG file any browser shows.
#pragma once

#include <string>
#include <vector>

namespace tool {

struct PlotPoint {
    double value;     // asked
    double deviation; // reading minus asked
    double tolerance; // < 0: none
    bool failed;
};

// Writes the SVG; unit names the axes. Throws std::runtime_error.
void write_plot(const std::string &path, const std::vector<PlotPoint> &points,
                const std::string &unit, const std::string &title);

} // namespace tool
