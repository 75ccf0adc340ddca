#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/real.h"

namespace quendar {

// The states of the lost-sales chain at the moment an order is decided: the stock after this
// period's receipt and the L - 1 orders still outstanding, whole numbers of units, whose sum (the
// inventory position) is at most the budget B. A state is written as L coordinates in the order
// of its ranking: the newest outstanding order first, the oldest next to last, the stock last;
//   (q_{L-1}, ..., q_1, x).
// States are numbered in the lexicographic order of these coordinates, so that the states that
// differ only in their stock are neighbours: (lead, x) has the number LeadRank(lead) + x.
class SimplexStates {
  public:
    // The number of states for L coordinates and budget B, C(B + L, L); as a Real, so that a
    // space far too large to build is still measured.
    static Real CountOf(std::int32_t dimensions, std::int64_t budget);

    // Requires CountOf(dimensions, budget) below 2^31.
    SimplexStates(std::int32_t dimensions, std::int64_t budget);

    std::int32_t Dimensions() const { return dimensions_; }
    std::int64_t Budget() const { return budget_; }
    std::int64_t Count() const { return count_; }

    // The number of the state whose first Dimensions() - 1 coordinates are `lead` (their sum at
    // most the budget) and whose stock is 0.
    std::int64_t LeadRank(std::span<const std::int32_t> lead) const;

    // The coordinates of state `index`.
    std::vector<std::int32_t> Coordinates(std::int64_t index) const;
    void Coordinates(std::int64_t index, std::span<std::int32_t> coordinates) const;

    // Every lead in the order of the numbering, with the number of its first state and the sum of
    // its coordinates: the states of group g are start .. start + B - sum.
    struct LeadGroup {
        std::int64_t start;
        std::int32_t sum;
    };
    const std::vector<LeadGroup>& Groups() const { return groups_; }
    // The lead coordinates of group g.
    std::span<const std::int32_t> Lead(std::size_t g) const {
        const auto width = static_cast<std::size_t>(dimensions_ - 1);
        return {leads_.data() + g * width, width};
    }

  private:
    // C(n, k) for n <= budget + dimensions + 1 and k <= dimensions + 1.
    std::int64_t Binomial(std::int64_t n, std::int32_t k) const;

    std::int32_t dimensions_;
    std::int64_t budget_;
    std::int64_t count_;
    std::vector<std::int64_t> binomials_;
    std::vector<LeadGroup> groups_;
    std::vector<std::int32_t> leads_;
};

}  // namespace quendar
