#include "optimization/search_point.h"

namespace quendar {

const SearchPoint* LeastPoint(const std::vector<SearchPoint>& points) {
    const SearchPoint* least = nullptr;
    for (const SearchPoint& point : points) {
        if (!least || point.value < least->value) least = &point;
    }
    return least;
}

std::optional<ParameterRange> WithinOnePercentOfLeast(const std::vector<SearchPoint>& points) {
    if (points.empty()) return std::nullopt;
    const Real least = LeastPoint(points)->value;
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
