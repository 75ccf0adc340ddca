#include "optimization/search_point.h"

namespace quendar {

std::optional<ParameterRange> WithinOnePercentOfLeast(const std::vector<SearchPoint>& points) {
    if (points.empty()) return std::nullopt;
    Real least = points.front().value;
    for (const SearchPoint& point : points) least = point.value < least ? point.value : least;
    std::optional<ParameterRange> range;
    for (const SearchPoint& point : points) {
        if (!(point.value <= least + 0.01L * (least < 0 ? -least : least))) continue;
        if (!range) {
            range = ParameterRange{point.parameter, point.parameter};
            continue;
        }
        if (point.parameter < range->low) range->low = point.parameter;
        if (point.parameter > range->high) range->high = point.parameter;
    }
    return range;
}

}  // namespace quendar
