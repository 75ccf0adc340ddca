#pragma once

#include <string>

#include "sweep/sweep.h"

namespace quendar::plot {

// Draws the panels with Qt Charts off screen into an .svg or .png file. Returns the error, or an
// empty text when the file was written.
std::string DrawSweepPlot(const SweepPlot& plot, const std::string& path);

}  // namespace quendar::plot
