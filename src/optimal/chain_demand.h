#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/real.h"
#include "stochastic/demand.h"

namespace quendar {

// One period's demand as the chain of the optimal policy takes it: whole numbers of units of
// `step` (counts step 1; observed whole numbers their greatest common divisor), with
// probabilities pmf[k] = P(D = k step). Stock, orders and the lost demand of the chain are whole
// numbers of the same units.
struct ChainDemand {
    Real step = 1;
    // Whether the chain's demand is the demand itself; otherwise a discretization of it on the
    // grid of `step` (see DiscretizedDemand).
    bool exact = true;
    std::vector<Real> pmf;
    // tail[k] = P(D >= k), from 1 down (tail[0] = 1), one entry beyond the pmf's last.
    std::vector<Real> tail;
    // E[(k - D)^+] and E[(D - k)^+] in units, for k = 0 .. the pmf's size; beyond it the first
    // grows by 1 a unit and the second is 0.
    std::vector<Real> leftOver;
    std::vector<Real> shortOf;
    Real mean = 0;  // in units

    std::int64_t Size() const { return static_cast<std::int64_t>(pmf.size()); }
    Real Pmf(std::int64_t k) const { return k < Size() ? pmf[static_cast<std::size_t>(k)] : 0; }
    Real Tail(std::int64_t k) const { return k <= Size() ? tail[static_cast<std::size_t>(k)] : 0; }
    Real LeftOver(std::int64_t k) const;
    Real ShortOf(std::int64_t k) const;
};

// The demand's own lattice when it has one: counts; observations, on the coarsest lattice they all
// lie on when written with at most six decimals. Nothing for the two-moment fit and other
// observations, which need DiscretizedDemand.
std::optional<ChainDemand> LatticeChainDemand(const DemandModel& model);

// The demand put on the grid of step `step` so that its mean stays as it is: each point k step
// receives P(k) = (E[(D - (k - 1) step)^+] - 2 E[(D - k step)^+] + E[(D - (k + 1) step)^+]) / step,
// the weight of the triangle of half-width `step` around it. The loss function E[(D - x)^+] of
// the result equals the demand's own at every grid point. The grid runs until the tail beyond it
// is negligible.
ChainDemand DiscretizedDemand(const DemandModel& model, Real step);

// A chain demand from the probabilities of 0, 1, 2, ... units: fills the tail, the expected
// leftover and shortfall, and the mean.
ChainDemand MakeChainDemand(std::vector<Real> pmf, Real step, bool exact);

// E[(D - x)^+] of the two-moment fit, x >= 0.
Real TwoMomentLoss(const TwoMomentDemand& demand, Real x);

// The distribution of the demand over n periods, in units, cut where its tail beyond the mean is
// negligible.
std::vector<Real> DemandOverPeriods(const ChainDemand& demand, std::int32_t periods);

}  // namespace quendar
