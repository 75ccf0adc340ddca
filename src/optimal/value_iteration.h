#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/real.h"
#include "optimal/lost_sales_chain.h"

namespace quendar {

struct ValueIterationProgress {
    std::int64_t improvements = 0;  // steps that minimized over the orders
    Real lower = 0;
    Real upper = 0;
};

struct ValueIterationControl {
    // Stop once upper - lower is at most this much of lower.
    Real relativeTolerance = 1e-4L;
    // Sweeps that evaluate the current orders between two steps that improve them.
    std::int32_t evaluationSweeps = 4;
    std::int32_t threads = 2;
    // Called from the calling thread after every improving step.
    std::function<void(const ValueIterationProgress&)> onProgress;
    // Polled between sweeps; either ends the work without a result.
    std::function<bool()> cancelled;
    const std::atomic<bool>* stop = nullptr;
};

// The long-run average cost of the best policy, certified: for any function v of the states,
// the least and the largest of (Tv - v), T the step that minimizes over the orders, bound it from
// below and from above. The orders are those of the last step, a policy whose own cost lies
// within the same bounds.
struct OptimalSolution {
    Real lower = 0;
    Real upper = 0;
    std::int64_t improvements = 0;
    std::int64_t sweeps = 0;           // every sweep over the states, improving or evaluating
    std::vector<std::int32_t> orders;  // per state, in units
    bool cancelled = false;
    std::optional<std::string> failure;
};

// Relative value iteration with modified policy iteration: each improving step is followed by
// evaluationSweeps sweeps under its orders. Two threads split the states; each state's value is
// computed by the same arithmetic in the same order on any number of threads, so the results are
// the same to the last bit.
OptimalSolution SolveOptimalPolicy(const LostSalesChain& chain,
                                   const ValueIterationControl& control = {});

// The long-run averages of rewards r_i(x) of the stock under fixed orders, each certified the
// same way; evaluated on the states reachable from `start` (the orders' own closed set).
struct PolicyEvaluation {
    std::vector<Real> lower;
    std::vector<Real> upper;
    std::int64_t sweeps = 0;
    std::int64_t states = 0;  // reachable
    bool cancelled = false;
    std::optional<std::string> failure;
    // When an order raised the inventory position beyond the space's budget: that position.
    std::int64_t positionBeyond = 0;
};

// orderOf(lead, stock) gives the order of a state; it is asked once for each reachable state. An
// order that raises the inventory position above the space's budget is refused: the evaluation
// fails and says so.
using OrderRule =
    std::function<std::int32_t(std::span<const std::int32_t> lead, std::int32_t stock)>;

struct EvaluationTarget {
    std::vector<const std::vector<Real>*> rewards;  // per stock x = 0 .. B
    // Stop when each reward's upper - lower is at most relativeTolerance of its lower bound, or
    // absoluteTolerance.
    Real relativeTolerance = 1e-7L;
    Real absoluteTolerance = 1e-12L;
};

PolicyEvaluation EvaluatePolicy(const LostSalesChain& chain, const OrderRule& orderOf,
                                const EvaluationTarget& target,
                                const ValueIterationControl& control = {});

// The same for orders given per state (those of SolveOptimalPolicy).
PolicyEvaluation EvaluateOrders(const LostSalesChain& chain,
                                const std::vector<std::int32_t>& orders,
                                const EvaluationTarget& target,
                                const ValueIterationControl& control = {});

// The states that recur under the orders: the closed class the chain ends in from state 0.
std::vector<std::int64_t> RecurrentStates(const LostSalesChain& chain,
                                          const std::vector<std::int32_t>& orders);

}  // namespace quendar
