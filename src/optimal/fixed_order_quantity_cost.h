#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/real.h"
#include "optimal/chain_demand.h"
#include "stochastic/demand.h"

namespace quendar {

// The long-run cost of ordering Q every period, exactly, for any lead time: every period
// receives Q, so the stock left at the end of a period follows e' = (e + Q - D)^+, a random walk
// held at 0. When Q < E[D] it settles, the units sold per period average Q, and
//   cost = h E[e] + p (E[D] - Q),   E[e] = sum_{n >= 1} E[(n Q - (D_1 + ... + D_n))^+] / n
// (Spitzer's identity for the maximum of a random walk). The distribution of D_1 + ... + D_n is
// exact for each kind of demand: Poisson and negative binomial in closed form; the two-moment fit
// as an Erlang distribution of rate lambda with a random number of phases (the hyperexponential's
// slower branch is a geometric number of the faster one's phases); observations by convolution on
// their lattice.
struct FixedOrderQuantityCost {
    std::optional<Real> costs;
    Real inventory = 0;      // E[e]
    std::int64_t terms = 0;  // of the series
    std::string failure;     // why there is no cost
};

// `lattice` is the observations' lattice (their own, or a discretization of them); unused for
// the other kinds.
FixedOrderQuantityCost EvaluateFixedOrderQuantity(const DemandModel& demand,
                                                  const ChainDemand* lattice, Real orderQuantity,
                                                  Real holdingCost, Real penaltyCost);

}  // namespace quendar
