#include "optimization/search_point.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quendar {
namespace {

TEST(WithinOnePercentOfLeast, SpansTheParametersNearTheLeastValue) {
    const struct {
        const char* name;
        std::vector<SearchPoint> points;
        std::optional<ParameterRange> range;
    } table[] = {
        {"no points", {}, std::nullopt},
        {"one point", {{5, 3}}, ParameterRange{5, 5}},
        // 101 lies exactly 1 % above 100 and counts; 101.5 does not. Order does not matter.
        {"in search order",
         {{500, 120}, {250, 101}, {1000, 101.5L}, {700, 100}, {600, 100.5L}},
         ParameterRange{250, 700}},
        // Below zero the 1 % is of the least value's size.
        {"negative values", {{1, -100}, {2, -99}, {3, -98.9L}}, ParameterRange{1, 2}},
        {"ties", {{4, 7}, {2, 7}, {9, 7}}, ParameterRange{2, 9}},
    };
    for (const auto& row : table) {
        EXPECT_EQ(WithinOnePercentOfLeast(row.points), row.range) << row.name;
    }
}

}  // namespace
}  // namespace quendar
