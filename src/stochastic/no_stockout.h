#pragma once

#include <cstdint>
#include <span>

#include "common/real.h"

namespace quendar {

// Approximate probability that the period in which an order x arrives ends without a stock-out.
// pipeline[1 .. L - 1] are the orders that arrive before it, entry 1 first (entry 0 and entry L
// are not read: x takes the place of entry L); onHand is the stock for the current period's demand.
// Working backwards from the arrival period, the demand not covered in one period is carried,
// together with the demand of the period before, against the order that arrived there; each
// carried quantity is fitted by its mean and standard deviation. For s(D) = 0 the carried
// quantities are point masses. A tail probability of exactly 0 makes the product 0 and the
// result 1.
//
// Every Erlang function evaluated on its own, as the computation is written.
Real NoStockoutProbabilityLiteral(std::span<const Real> pipeline, std::int32_t L, Real onHand,
                                  Real meanDemand, Real sdDemand, Real x);

// The same probability, bit for bit, with each carried quantity's functions taken from one
// exponential and one pass of partial sums per rate (erlang_shared_sums.h).
Real NoStockoutProbability(std::span<const Real> pipeline, std::int32_t L, Real onHand,
                           Real meanDemand, Real sdDemand, Real x);

}  // namespace quendar
