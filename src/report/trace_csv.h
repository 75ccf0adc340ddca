#pragma once

#include <string>

#include "experiment/experiment.h"

namespace quendar {

// The experiment's trace as CSV, the same from the window's export and the command line's --csv:
// one line per period and policy, numbers with 21 significant digits so that an 80-bit value reads
// back exactly, and the averages as their fields show them (empty before period 4).
std::string TraceCsvHeader();
std::string TraceCsvRow(const PolicyPeriodView& view);

}  // namespace quendar
