#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "common/real.h"
#include "stochastic/lattice_demand.h"

namespace quendar {

// The no-stock-out probability of an order, exactly, for demand on a lattice (counts of whole
// units, or observations). An order placed now arrives L periods later; until then the stock on
// hand meets the current period's demand, and in each of the L - 1 periods between, the order
// due arrives and the demand beyond the stock is lost. The stock V the order finds when it
// arrives has a distribution that follows from these periods by a finite recursion, each a
// convolution with the demand cut at 0; and the arrival period ends without a stock-out when its
// demand is at most V + x, which has probability F(x) = sum over v of P(V = v) P(D <= v + x).
//
// Stock values are kept as a base plus a whole number of lattice steps, with the demand beyond
// the stock lost at every step; a value's probability below 1e-24, and a tail of the demand below
// 1e-22, are left out, far below any difference the rule can tell.
class CarriedStock {
  public:
    // pipeline[1 .. L - 1] are the orders that arrive before the new one, entry 1 first; onHand
    // is the stock for the current period's demand.
    CarriedStock(const DemandLattice& demand, std::span<const Real> pipeline, std::int32_t L,
                 Real onHand);

    // F(x).
    Real NoStockoutProbability(Real x) const;

    // The points of (lo, hi] where F steps up, ascending: for each stock value v the orders x =
    // k step - v, each the least with v + x reaching k step in the simulation's arithmetic. F is
    // constant between them. With hi - lo at most one step, at most one for each stock value.
    std::vector<Real> StepsWithin(Real lo, Real hi) const;

    Real Step() const { return demand_.step; }

    // The distribution of V: (value, probability), ascending in value.
    std::vector<std::pair<Real, Real>> Distribution() const;

  private:
    struct Component {
        Real base;                // the smallest value
        std::vector<Real> probs;  // of base + i step
    };
    void LoseDemand();
    void Arrive(Real order);
    Real Value(const Component& c, std::size_t i) const;

    const DemandLattice& demand_;
    std::vector<Component> components_;
};

}  // namespace quendar
