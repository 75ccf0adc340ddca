#include "optimal/state_space.h"

#include <gtest/gtest.h>

#include <vector>

namespace quendar {
namespace {

// Every tuple of `dimensions` whole numbers with sum at most `budget`, in lexicographic order.
std::vector<std::vector<std::int32_t>> Enumerate(std::int32_t dimensions, std::int32_t budget) {
    std::vector<std::vector<std::int32_t>> all;
    std::vector<std::int32_t> t(static_cast<std::size_t>(dimensions), 0);
    const auto recurse = [&](auto& self, std::size_t k, std::int32_t left) -> void {
        if (k == t.size()) {
            all.push_back(t);
            return;
        }
        for (std::int32_t v = 0; v <= left; ++v) {
            t[k] = v;
            self(self, k + 1, left - v);
        }
        t[k] = 0;
    };
    recurse(recurse, 0, budget);
    return all;
}

// The numbering is the lexicographic order of the coordinates, with the stock's neighbours
// adjacent: each state's number, its coordinates and its group agree with an enumeration.
TEST(SimplexStates, NumbersTheStatesInLexicographicOrder) {
    for (const auto& [dimensions, budget] : std::vector<std::pair<std::int32_t, std::int32_t>>{
             {1, 0}, {1, 7}, {2, 5}, {3, 4}, {4, 6}}) {
        SCOPED_TRACE(testing::Message() << "L " << dimensions << ", B " << budget);
        const SimplexStates space(dimensions, budget);
        const auto all = Enumerate(dimensions, budget);
        ASSERT_EQ(space.Count(), static_cast<std::int64_t>(all.size()));
        EXPECT_EQ(SimplexStates::CountOf(dimensions, budget), static_cast<Real>(all.size()));
        for (std::size_t i = 0; i < all.size(); ++i) {
            const auto& c = all[i];
            ASSERT_EQ(space.Coordinates(static_cast<std::int64_t>(i)), c) << "state " << i;
            ASSERT_EQ(space.LeadRank({c.data(), c.size() - 1}) + c.back(),
                      static_cast<std::int64_t>(i));
        }
        std::int64_t states = 0;
        for (std::size_t g = 0; g < space.Groups().size(); ++g) {
            const auto& group = space.Groups()[g];
            ASSERT_EQ(group.start, states);
            const auto lead = space.Lead(g);
            ASSERT_EQ(space.LeadRank(lead), group.start);
            std::int32_t sum = 0;
            for (const std::int32_t q : lead) sum += q;
            ASSERT_EQ(group.sum, sum);
            states += budget - sum + 1;
        }
        EXPECT_EQ(states, space.Count());
    }
}

TEST(SimplexStates, MeasuresSpacesTooLargeToBuild) {
    // C(60, 4) = 487 635; C(1012, 12) = 2.2563e27.
    EXPECT_EQ(SimplexStates::CountOf(4, 56), 487635);
    EXPECT_NEAR(static_cast<double>(SimplexStates::CountOf(12, 1000)), 2.2563e27, 1e23);
}

}  // namespace
}  // namespace quendar
