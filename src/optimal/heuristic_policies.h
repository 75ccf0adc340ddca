#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/real.h"
#include "optimal/lost_sales_chain.h"
#include "optimal/value_iteration.h"
#include "stochastic/lattice_demand.h"

namespace quendar {

// The rules of the heuristic policies on the chain's states, in units.

// Base stock: the order that raises the inventory position to S, none when it is at S or above.
OrderRule BaseStockRule(std::int64_t baseStockLevel);

// Capped base stock: the base-stock order, at most r.
OrderRule CappedBaseStockRule(std::int64_t baseStockLevel, std::int64_t cap);

// Fixed P3: the least order whose no-stock-out probability in its arrival period exceeds the
// target, from the exact distribution of the stock it finds (stochastic/carried_stock.h) on
// `lattice`, whose values are quantities (units times `step`). Fails, by an order of -1, when the
// rule's order is not a whole number of units.
OrderRule FixedP3Rule(std::shared_ptr<const DemandLattice> lattice, std::int32_t leadTime,
                      Real targetP3, Real meanDemand, Real step);

// The lattice of the chain's demand as the fixed-P3 rule reads it.
std::shared_ptr<const DemandLattice> LatticeOfChain(const ChainDemand& demand);

// A policy's long-run cost on the chain, evaluated on a space of states that holds every state it
// reaches (its budget raised while the policy orders beyond it, up to maxStates states).
struct ChainEvaluation {
    Real lower = 0;
    Real upper = 0;
    Real Costs() const { return (lower + upper) / 2; }
    std::int64_t states = 0;  // reachable
    std::int64_t sweeps = 0;
    bool cancelled = false;
    std::optional<std::string> failure;
};

ChainEvaluation EvaluateOnChain(const ChainDemand& demand, std::int32_t leadTime, Real holdingCost,
                                Real penaltyCost, std::int64_t budget, const OrderRule& rule,
                                Real maxStates, const ValueIterationControl& control = {});

// The capped base-stock policy with the least cost: (S, r) found by a descent over the whole
// numbers from (S0, S0), r from 1 up and S from 0 up, each step to the best neighbour of the
// eight around, until none is better.
struct CappedBaseStockOptimum {
    std::int64_t baseStockLevel = 0;
    std::int64_t cap = 0;
    ChainEvaluation evaluation;
    std::int32_t evaluations = 0;
};

CappedBaseStockOptimum OptimizeCappedBaseStock(const ChainDemand& demand, std::int32_t leadTime,
                                               Real holdingCost, Real penaltyCost,
                                               std::int64_t startLevel, Real maxStates,
                                               const ValueIterationControl& control = {});

}  // namespace quendar
