#pragma once

#include <cstddef>
#include <optional>

#include "common/real.h"
#include "model/policy_kind.h"
#include "optimization/concurrent_foq_search.h"
#include "optimization/evaluation.h"
#include "optimization/optimizer.h"
#include "optimization/search.h"

namespace quendar {

// How the optimization treats each policy, written once per policy: the search of its parameter,
// the run it makes at an optimum, and, for the policies searched by cost, the cost a search asks
// for. Everything else loops over the table of policies.

// A policy's search done: its result from the last run, and the warm-up of that run.
struct Searched {
    PolicyResult result;
    Real warmUpPeriods = kWarmUpPeriods;
};

// The search of one policy's parameter on the state, as each policy is searched; `worker`, when
// there is one, has made the FOQ search on the second core while the BS search ran.
Searched SearchPolicy(PolicyKind kind, OptimizationState& state,
                      std::optional<ConcurrentOrderQuantitySearch>& worker);

// One evaluation run of a policy searched by cost (SearchedByCost), as its search makes it.
Real PenalizedCost(OptimizationState& state, PolicyKind kind, Real parameter);

// The least parameter a policy searched by cost runs at (0 for S, the order floor for Q): below
// it, PenalizedCost runs at it and adds a penalty, so no parameter reported lies below it.
Real LowerLimit(PolicyKind kind);

// The run of the policy at `parameter` on the state, as the optimization makes its final run at
// an optimum; returns the warm-up periods the run made.
std::size_t RunAtOptimum(EvaluationState& state, PolicyKind kind, Real parameter);

}  // namespace quendar
