#include "optimal/state_space.h"

#include <algorithm>
#include <cassert>

namespace quendar {
namespace {

constexpr std::int64_t kSaturated = std::int64_t{1} << 62;

}  // namespace

Real SimplexStates::CountOf(std::int32_t dimensions, std::int64_t budget) {
    // C(B + L, L) = prod_{i=1..L} (B + i) / i, each partial product a whole number.
    Real count = 1;
    for (std::int32_t i = 1; i <= dimensions; ++i)
        count = count * static_cast<Real>(budget + i) / static_cast<Real>(i);
    return count;
}

SimplexStates::SimplexStates(std::int32_t dimensions, std::int64_t budget)
    : dimensions_(dimensions), budget_(budget) {
    assert(dimensions >= 1 && budget >= 0);
    const std::int64_t rows = budget + dimensions + 2;
    const std::int32_t columns = dimensions + 2;
    binomials_.assign(static_cast<std::size_t>(rows * columns), 0);
    for (std::int64_t n = 0; n < rows; ++n) {
        binomials_[static_cast<std::size_t>(n * columns)] = 1;
        for (std::int32_t k = 1; k < columns && k <= n; ++k) {
            const std::int64_t sum =
                binomials_[static_cast<std::size_t>((n - 1) * columns + k - 1)] +
                binomials_[static_cast<std::size_t>((n - 1) * columns + k)];
            binomials_[static_cast<std::size_t>(n * columns + k)] = std::min(sum, kSaturated);
        }
    }
    count_ = Binomial(budget + dimensions, dimensions);

    // The leads in lexicographic order, by an odometer over dimensions - 1 coordinates.
    const std::int32_t width = dimensions - 1;
    std::vector<std::int32_t> lead(static_cast<std::size_t>(width), 0);
    std::int64_t start = 0;
    std::int32_t sum = 0;
    for (;;) {
        groups_.push_back({start, sum});
        leads_.insert(leads_.end(), lead.begin(), lead.end());
        start += budget - sum + 1;
        // The next lead: raise the last coordinate that can be raised, zero those after it.
        std::int32_t k = width - 1;
        while (k >= 0 && sum >= budget) {
            sum -= lead[static_cast<std::size_t>(k)];
            lead[static_cast<std::size_t>(k)] = 0;
            --k;
        }
        if (k < 0) break;
        ++lead[static_cast<std::size_t>(k)];
        ++sum;
    }
    assert(start == count_);
}

std::int64_t SimplexStates::Binomial(std::int64_t n, std::int32_t k) const {
    if (k < 0 || n < k) return 0;
    return binomials_[static_cast<std::size_t>(n * (dimensions_ + 2) + k)];
}

std::int64_t SimplexStates::LeadRank(std::span<const std::int32_t> lead) const {
    // The states before (lead, 0): for each coordinate k and each smaller value v of it, the
    // tuples of the m = L - 1 - k coordinates after it with sum at most r - v, r the budget left
    // before it; by the hockey-stick identity, C(r + m + 1, m + 1) - C(r - c + m + 1, m + 1).
    std::int64_t rank = 0;
    std::int64_t r = budget_;
    for (std::size_t k = 0; k < lead.size(); ++k) {
        const std::int32_t m = dimensions_ - 1 - static_cast<std::int32_t>(k);
        const std::int32_t c = lead[k];
        rank += Binomial(r + m + 1, m + 1) - Binomial(r - c + m + 1, m + 1);
        r -= c;
    }
    return rank;
}

std::vector<std::int32_t> SimplexStates::Coordinates(std::int64_t index) const {
    std::vector<std::int32_t> coordinates(static_cast<std::size_t>(dimensions_), 0);
    Coordinates(index, coordinates);
    return coordinates;
}

void SimplexStates::Coordinates(std::int64_t index, std::span<std::int32_t> coordinates) const {
    std::int64_t r = budget_;
    for (std::int32_t k = 0; k + 1 < dimensions_; ++k) {
        const std::int32_t m = dimensions_ - 1 - k;
        std::int32_t c = 0;
        // States with coordinate k equal to c: tuples of the m coordinates after it with sum at
        // most r - c.
        for (;;) {
            const std::int64_t block = Binomial(r - c + m, m);
            if (index < block) break;
            index -= block;
            ++c;
        }
        coordinates[static_cast<std::size_t>(k)] = c;
        r -= c;
    }
    coordinates.back() = static_cast<std::int32_t>(index);
}

}  // namespace quendar
