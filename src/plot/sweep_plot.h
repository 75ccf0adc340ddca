#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quendar::plot {

// One line of a panel: a policy's name and its points (x, y).
struct PlotLine {
    std::string name;
    std::vector<std::pair<double, double>> points;
};

// One panel: its title (empty for a single panel) and its lines.
struct PlotPanel {
    std::string title;
    std::vector<PlotLine> lines;
};

struct SweepPlot {
    std::string xTitle;
    std::string yTitle;
    std::vector<PlotPanel> panels;  // side by side, small multiples
};

// Draws the panels with Qt Charts off screen into an .svg or .png file. Returns the error, or an
// empty text when the file was written.
std::string DrawSweepPlot(const SweepPlot& plot, const std::string& path);

}  // namespace quendar::plot
