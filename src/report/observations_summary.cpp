#include "report/observations_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/whole_part.h"

namespace quendar {

ObservationsHistogram HistogramOf(const Observations& observations, int bars) {
    ObservationsHistogram histogram;
    if (observations.values.empty() || bars < 1) return histogram;
    const auto [least, most] =
        std::minmax_element(observations.values.begin(), observations.values.end());
    const Real range = *most - *least;
    if (observations.whole && range < bars) {
        histogram.low = *least;
        histogram.width = 1;
    } else {
        histogram.low = *least;
        histogram.width = range > 0 ? range / bars : 1;
    }
    const auto count = static_cast<std::size_t>(observations.whole && range < bars ? range + 1
                                                : range > 0                        ? bars
                                                                                   : 1);
    histogram.counts.assign(count, 0);
    for (const Real x : observations.values) {
        const auto bar = static_cast<std::size_t>(WholePart((x - histogram.low) / histogram.width));
        ++histogram.counts[std::min(bar, count - 1)];
    }
    return histogram;
}

std::string ObservationsSummary(const Observations& observations) {
    char text[160];
    std::snprintf(text, sizeof text, "%zu observations, mean %.4Lg, s.d. %.4Lg",
                  observations.values.size(), observations.mean, observations.sd);
    return text;
}

}  // namespace quendar
