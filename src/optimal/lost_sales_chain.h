#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/real.h"
#include "optimal/chain_demand.h"
#include "optimal/state_space.h"

namespace quendar {

// The lost-sales system as a Markov chain in whole units of the demand's step, in the timing of
// the simulation: at the start of a period the oldest outstanding order arrives, the order is
// placed (it arrives L periods later), the period's demand D is met from stock or lost, and the
// period costs h for each unit left at its end and p for each unit lost. From the state
// (q_{L-1}, ..., q_1, x) and the order q the next state is (q, q_{L-1}, ..., q_2, q_1 + (x - D)^+);
// for L = 1, x' = q + (x - D)^+.
//
// An optimal order never raises the inventory position above B, the p / (p + h) fractile of the
// demand over L + 1 periods (the base-stock level of the same system with backorders): states
// with a larger position are left for good once reached, so the chain keeps to the states whose
// position is at most B.
struct LostSalesChain {
    ChainDemand demand;
    std::int32_t leadTime = 1;
    Real holdingCost = 0;  // h
    Real penaltyCost = 0;  // p
    SimplexStates space{1, 0};
    // Per stock x = 0 .. B: the expected cost of the period, h step E[(x - D)^+] + p step
    // E[(D - x)^+]; the expected stock left, step E[(x - D)^+]; and P(D <= x), the probability of
    // no stock-out.
    std::vector<Real> periodCost;
    std::vector<Real> stockLeft;
    std::vector<Real> noStockout;
    // Per stock x, the probabilities of the stock y = 0 .. x left after the demand: P(D >= x) for
    // y = 0, P(D = x - y) otherwise.
    std::span<const Real> Weights(std::int64_t x) const {
        const auto start = static_cast<std::size_t>(x * (x + 1) / 2);
        return {weights_.data() + start, static_cast<std::size_t>(x + 1)};
    }
    std::vector<Real> weights_;
};

// The least B with P(D_1 + ... + D_{L+1} <= B) >= p / (p + h), in units.
std::int64_t BaseStockBound(const ChainDemand& demand, std::int32_t leadTime, Real holdingCost,
                            Real penaltyCost);

// The chain over the states with inventory position at most `budget`. Requires the space to be
// countable in 32 bits (SimplexStates::CountOf below 2^31).
LostSalesChain MakeLostSalesChain(ChainDemand demand, std::int32_t leadTime, Real holdingCost,
                                  Real penaltyCost, std::int64_t budget);

// Where the orders 0 .. B - sum(lead) lead from a state with lead coordinates `lead`: the number
// of the next state with stock 0 left after the demand (add the stock left to it).
void NextBases(const LostSalesChain& chain, std::span<const std::int32_t> lead,
               std::vector<std::int64_t>& bases);

// The same for one order.
std::int64_t NextBase(const LostSalesChain& chain, std::span<const std::int32_t> lead,
                      std::int32_t order);

// The inventory position of a state and the order that raises it to a level: max(level - IP, 0),
// capped by the room the space leaves.
inline std::int32_t PositionOf(std::span<const std::int32_t> lead, std::int32_t stock) {
    std::int32_t position = stock;
    for (const std::int32_t q : lead) position += q;
    return position;
}

// sum_y w[y] v[y], y = 0 .. n - 1, in a fixed order: four running sums over the residues of y
// mod 4, added pairwise at the end.
inline Real Dot(const Real* w, const Real* v, std::size_t n) {
    Real s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::size_t y = 0;
    for (; y + 4 <= n; y += 4) {
        s0 = s0 + w[y] * v[y];
        s1 = s1 + w[y + 1] * v[y + 1];
        s2 = s2 + w[y + 2] * v[y + 2];
        s3 = s3 + w[y + 3] * v[y + 3];
    }
    for (; y < n; ++y) s0 = s0 + w[y] * v[y];
    return (s0 + s1) + (s2 + s3);
}

}  // namespace quendar
