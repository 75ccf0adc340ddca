/*
 * Checks the stock carried through the lead time, and the order derived from it, for demand on a
 * lattice. The first test compares CarriedStock with Enumerated, a plain recursion over all demand
 * sequences that shares no code with it beyond the lattice. The second takes the order from
 * LatticeFixedP3Order and uses NoStockoutProbability to show that it suffices and that nothing
 * smaller does. Both run over the lattices from Cases().
 */
#include "stochastic/carried_stock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "policies/order_rules.h"
#include "stochastic/lattice_demand.h"

namespace quendar {
namespace {

// F(x) by enumerating every sequence of the L + 1 demands up to `top` (the tail beyond is below
// 1e-20 for the lattices used here): the stock through the L periods, the demand beyond it lost,
// and whether the last demand is met by what is left plus x.
Real Enumerated(const DemandLattice& demand, const std::vector<Real>& pipeline, std::int32_t L,
                Real onHand, Real x, std::size_t top) {
    // The recursion adds the probability of each sequence that ends without a stockout to f. Its
    // cost grows as (top + 1)^(L + 1), up to 51^4 or about 6.8 million sequences for L = 3, so L
    // and top have to stay small.
    Real f = 0;
    std::function<void(std::int32_t, Real, Real)> period = [&](std::int32_t j, Real stock,
                                                               Real probability) {
        // After L periods x joins the stock that is left, and a demand exactly equal to the sum
        // still counts as met.
        if (j == L) {
            for (std::size_t k = 0; k <= top && k < demand.pmf.size(); ++k)
                if (static_cast<Real>(k) * demand.step <= stock + x)
                    f += probability * demand.pmf[k];
            return;
        }
        // Entry 0 of the pipeline is never added, as onHand is the whole stock of period 0, and
        // entry L is never reached.
        const Real available = j == 0 ? stock : stock + pipeline[static_cast<std::size_t>(j)];
        for (std::size_t k = 0; k <= top && k < demand.pmf.size(); ++k) {
            const Real left = available - static_cast<Real>(k) * demand.step;
            // Unmet demand is lost, not owed: with 2.5 available and a demand of 4 the next period
            // starts from 0, not from -1.5.
            period(j + 1, left > 0 ? left : 0, probability * demand.pmf[k]);
        }
    };
    period(0, onHand, 1);
    return f;
}

// top is the largest lattice index the enumeration visits. The case shares ownership of its
// lattice, which thus outlives the demand object it was taken from.
struct Case {
    const char* name;
    std::shared_ptr<const DemandLattice> demand;
    std::size_t top;
};

std::vector<Case> Cases() {
    auto observed =
        MakeObservedDemand(std::make_shared<const Observations>(MakeObservations({0, 1, 1, 3})));
    return {{"Poisson 1.3", MakePoissonDemand(1.3L).lattice, 30},
            {"negative binomial 1.5, s(D) 1.5", MakeNegativeBinomialDemand(1.5L, 1.5L).lattice, 50},
            {"observed 0, 1, 1, 3", observed.lattice, 3}};
}

TEST(CarriedStock, NoStockoutProbabilityEqualsTheEnumeration) {
    for (const Case& c : Cases()) {
        for (std::int32_t L : {1, 2, 3}) {
            for (const Real onHand : {0.0L, 2.5L, 4.0L}) {
                // The fractions put the stock between lattice points, so that x can fall short of
                // the next demand value or just reach it.
                const std::vector<Real> pipeline = {0, 1.25L, 3, 0};
                const CarriedStock carried(*c.demand, pipeline, L, onHand);
                Real total = 0;
                for (const auto& [value, probability] : carried.Distribution()) {
                    EXPECT_GE(value, 0);
                    total += probability;
                }
                EXPECT_NEAR(static_cast<double>(total), 1, 1e-15) << c.name;
                for (const Real x : {0.0L, 0.5L, 1.0L, 2.75L, 4.0L, 9.0L}) {
                    EXPECT_NEAR(
                        static_cast<double>(carried.NoStockoutProbability(x)),
                        static_cast<double>(Enumerated(*c.demand, pipeline, L, onHand, x, c.top)),
                        1e-15)
                        << c.name << ", L " << L << ", on hand " << static_cast<double>(onHand)
                        << ", x " << static_cast<double>(x);
                }
            }
        }
    }
}

// The order is the least that meets the target: F exceeds it there and not just below.
TEST(CarriedStock, LatticeOrderIsTheLeastThatSuffices) {
    for (const Case& c : Cases()) {
        for (const Real target : {0.3L, 0.8L, 0.95L, 0.999L}) {
            const std::vector<Real> pipeline = {0, 0.75L, 2, 1};
            for (const Real onHand : {0.0L, 1.5L, 3.0L, 12.0L}) {
                const CarriedStock carried(*c.demand, pipeline, 3, onHand);
                const Real order = LatticeFixedP3Order(carried, target, 1.5L);
                EXPECT_GE(order, 0);
                EXPECT_GT(carried.NoStockoutProbability(order), target) << c.name;
                // F is a step function, so the least sufficient order sits on a jump and the next
                // smaller number already fails. At 0 there is no smaller order to try: with 12 on
                // hand and observed demand of at most 3, at least 12 + 0.75 + 2 - 9 = 5.75 is
                // left, and no order is needed.
                if (order > 0) {
                    EXPECT_LE(carried.NoStockoutProbability(std::nextafter(order, Real{0})), target)
                        << c.name << ", target " << static_cast<double>(target);
                } else {
                    EXPECT_GT(carried.NoStockoutProbability(0), target);
                }
            }
        }
    }
}

}  // namespace
}  // namespace quendar
