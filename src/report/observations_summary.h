#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/real.h"
#include "model/demand_choice.h"

namespace quendar {

// Observed demand as the window sums it up: how many observations, their mean and standard
// deviation, and a small histogram of them.
struct ObservationsHistogram {
    Real low = 0;    // the first bar's lower end
    Real width = 1;  // of every bar; whole values of a short range get a bar each
    std::vector<std::int64_t> counts;
};

// At most `bars` bars over the observations' range.
ObservationsHistogram HistogramOf(const Observations& observations, int bars = 20);

// "1000 observations, mean 4.98, s.d. 2.21", the figures with four significant digits.
std::string ObservationsSummary(const Observations& observations);

}  // namespace quendar
