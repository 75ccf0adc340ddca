/*
 * Builds the probability tables behind three kinds of demand, each as a lattice of probabilities
 * with their running sums. The two count distributions go through CountTable, which a starting
 * probability and a step function turn into a table. Observations are instead tallied onto a grid
 * and divided by their number. The finished lattice is held through a shared pointer to const, so
 * copies of a demand share one table.
 */
#include "stochastic/lattice_demand.h"

#include <cmath>

#include "common/exact_math.h"

namespace quendar {
namespace {

// The table from P(0) on, each probability from the one before, until a count beyond the mean
// is negligible (or the probability vanishes).
template <class Next>
std::shared_ptr<const DemandLattice> CountTable(Real first, Real meanDemand, Next next) {
    auto lattice = std::make_shared<DemandLattice>();
    Real p = first;
    Real sum = 0;
    for (std::int64_t k = 0;; ++k) {
        sum = sum + p;
        lattice->pmf.push_back(p);
        lattice->cdf.push_back(sum);
        // Stopping at small probabilities below the mean would cut the table off before its peak,
        // since a large mean gives a tiny P(0). The entry that ends the loop is already stored.
        if ((static_cast<Real>(k) > meanDemand && p < kNegligibleProbability) || !(p > 0 || k == 0))
            break;
        p = next(p, k + 1);
    }
    return lattice;
}

}  // namespace

CountDemand MakePoissonDemand(Real meanDemand) {
    CountDemand demand;
    demand.kind = DemandKind::Poisson;
    demand.meanDemand = meanDemand;
    demand.sdDemand = std::sqrt(meanDemand);
    demand.lattice = CountTable(Exp(-meanDemand), meanDemand, [&](Real p, std::int64_t k) {
        return p * meanDemand / static_cast<Real>(k);
    });
    return demand;
}

CountDemand MakeNegativeBinomialDemand(Real meanDemand, Real sdDemand) {
    CountDemand demand;
    demand.kind = DemandKind::NegativeBinomial;
    demand.meanDemand = meanDemand;
    demand.sdDemand = sdDemand;
    const Real variance = sdDemand * sdDemand;
    demand.probability = meanDemand / variance;
    demand.size = meanDemand * meanDemand / (variance - meanDemand);
    const Real q = 1 - demand.probability;
    const Real r = demand.size;
    demand.lattice =
        CountTable(Exp(r * Ln(demand.probability)), meanDemand, [&](Real p, std::int64_t k) {
            const Real j = static_cast<Real>(k);
            // With mean 2 and deviation 2 the variance is 4, so the probability is 0.5 and r is 2:
            // P(0) = 0.25, P(1) = 0.25 * 2 / 1 * 0.5 = 0.25, P(2) = 0.25 * 3 / 2 * 0.5 = 0.1875.
            return p * (j - 1 + r) / j * q;
        });
    return demand;
}

ObservedDemand MakeObservedDemand(std::shared_ptr<const Observations> observations) {
    ObservedDemand demand;
    auto lattice = std::make_shared<DemandLattice>();
    Real largest = 0;
    for (const Real x : observations->values) largest = std::max(largest, x);
    lattice->exact = observations->whole;
    // When all values are 0 the grid width would be 0 and the division below 0 / 0, so the step
    // stays 1.
    lattice->step = observations->whole || largest == 0 ? 1 : largest / kObservationGrid;
    std::vector<std::int64_t> counts;
    for (const Real x : observations->values) {
        const auto k = static_cast<std::size_t>(std::ceil(x / lattice->step));
        if (k >= counts.size()) counts.resize(k + 1, 0);
        ++counts[k];
    }
    const Real n = static_cast<Real>(observations->values.size());
    // Summing integers keeps rounding from building up, and the last entry is exactly n / n = 1.
    // Whole observations 0, 2, 2, 5 give the sums 0.25, 0.25, 0.75, 0.75, 0.75, 1.
    std::int64_t cumulative = 0;
    for (const std::int64_t count : counts) {
        cumulative += count;
        lattice->pmf.push_back(static_cast<Real>(count) / n);
        lattice->cdf.push_back(static_cast<Real>(cumulative) / n);
    }
    demand.observations = std::move(observations);
    demand.lattice = std::move(lattice);
    return demand;
}

}  // namespace quendar
