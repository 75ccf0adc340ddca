#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/real.h"
#include "model/demand_choice.h"
#include "stochastic/random_stream.h"

namespace quendar {

// Demand that takes the values 0, step, 2 step, ... with the probabilities of a table: counts of
// whole units (step 1), or observations put onto such a grid.
struct DemandLattice {
    Real step = 1;
    // The lattice holds the demand as drawn; otherwise each observation is rounded up onto it, so
    // that what is computed on the lattice errs on the side of more demand.
    bool exact = true;
    std::vector<Real> pmf;  // P(D = k step), k = 0 .. size - 1
    std::vector<Real> cdf;  // P(D <= k step), summed in order
};

// Counts of whole units, Poisson or negative binomial, drawn by the inverse transform: one
// uniform u of the choice stream gives the least k with u <= P(D <= k).
struct CountDemand {
    DemandKind kind = DemandKind::Poisson;
    Real meanDemand = 0;
    Real sdDemand = 0;
    // The negative binomial's size r and success probability p: P(D = k) = C(k + r - 1, k) p^r
    // (1 - p)^k, mean r (1 - p) / p, variance mean / p.
    Real size = 0;
    Real probability = 0;
    std::shared_ptr<const DemandLattice> lattice;
    friend bool operator==(const CountDemand& a, const CountDemand& b) {
        return a.kind == b.kind && a.meanDemand == b.meanDemand && a.sdDemand == b.sdDemand;
    }
};

// The tables run until the probability of a further count falls below this, beyond the mean: far
// below what the generator's uniforms, steps of 1 / 67099547, can reach.
inline constexpr Real kNegligibleProbability = 1e-30L;

// Poisson counts of mean E[D] (E[D] > 0): P(0) = e^-E[D], P(k) = P(k - 1) E[D] / k.
CountDemand MakePoissonDemand(Real meanDemand);
// Negative binomial counts of mean E[D] and standard deviation s(D), s(D)^2 > E[D] > 0:
// p = E[D] / s(D)^2, r = E[D]^2 / (s(D)^2 - E[D]); P(0) = p^r, P(k) = P(k - 1) (k - 1 + r) / k
// (1 - p).
CountDemand MakeNegativeBinomialDemand(Real meanDemand, Real sdDemand);

inline Real DrawCountDemand(const CountDemand& demand, RandomStream& choiceStream) {
    const Real u = DrawUniform(choiceStream);
    const std::vector<Real>& cdf = demand.lattice->cdf;
    const auto k = std::lower_bound(cdf.begin(), cdf.end(), u) - cdf.begin();
    // Rounding may leave the table's last entry below a uniform close to 1: its last count.
    return static_cast<Real>(std::min<std::ptrdiff_t>(k, std::ssize(cdf) - 1));
}

// Demand drawn from observations, each with its observed frequency: one step of the choice stream,
// whose state x in 1 .. m - 1 picks observation floor(x n / m).
struct ObservedDemand {
    std::shared_ptr<const Observations> observations;
    std::shared_ptr<const DemandLattice> lattice;  // what the fixed-P3 rule computes with
    friend bool operator==(const ObservedDemand& a, const ObservedDemand& b) {
        return *a.observations == *b.observations;
    }
};

ObservedDemand MakeObservedDemand(std::shared_ptr<const Observations> observations);

inline Real DrawObservedDemand(const ObservedDemand& demand, RandomStream& choiceStream) {
    choiceStream.state = MultiplyModulo(choiceStream.state, 8192);
    const std::vector<Real>& values = demand.observations->values;
    // x n < 2^26 2^24: exact in 64 bits.
    const auto n = static_cast<std::int64_t>(values.size());
    return values[static_cast<std::size_t>(choiceStream.state * n / kModulus)];
}

}  // namespace quendar
