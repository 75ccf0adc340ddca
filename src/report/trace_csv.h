#pragma once

#include <string>

#include "experiment/experiment.h"

namespace quendar {

// The experiment's trace as CSV, the same from the window's export and the command line's --csv:
// one line per period and policy, each number the shortest text that reads back to the same
// long double, and the averages as their fields show them (empty before period 4).
std::string TraceCsvHeader();
std::string TraceCsvRow(const PolicyPeriodView& view);

// The fewest significant digits (at most the 21 an 80-bit value needs) whose text strtold reads
// back to x: "237.3", not "237.299999999999999989"; whole numbers below 1e21 without an exponent
// ("100", not "1e+02"). A value that is not finite as json::Number writes it.
std::string ShortestNumber(Real x);

}  // namespace quendar
