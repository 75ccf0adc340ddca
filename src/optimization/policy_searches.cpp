#include "optimization/policy_searches.h"

#include <cfenv>

namespace quendar {
namespace {

const char* const kWideningNote = "the widening of the search bracket reached its bound";

Searched BracketSearched(PolicyKind kind, Real parameter, const BracketOutcome& outcome,
                         const OptimizationState& state, const SearchRecord& record) {
    Searched searched{ResultOfLastRun(kind, parameter, state.evaluation.policy),
                      state.evaluation.warmUpPeriods};
    if (outcome.wideningBounded) searched.result.note = kWideningNote;
    searched.result.searchPoints = record.points;
    return searched;
}

// The FOQ search the second core made while the BS search ran: its runs taken in order, as if
// they were made here, and the state it left.
BracketOutcome TakeConcurrentSearch(OptimizationState& state,
                                    ConcurrentOrderQuantitySearch& worker) {
    while (const std::optional<int> flags = worker.NextRun()) {
        if (*flags != 0) std::feraiseexcept(*flags);
        state.afterEvaluationRun();
    }
    const OptimizationState& searched = worker.State();
    state.optimalOrderQuantity = searched.optimalOrderQuantity;
    state.orderQuantitySearch = searched.orderQuantitySearch;
    state.evaluation.policy = searched.evaluation.policy;
    state.evaluation.evaluationPipeline = searched.evaluation.evaluationPipeline;
    if (searched.orderQuantitySearch->recordedInterval) {
        state.evaluation.intervalRatio = searched.orderQuantitySearch->intervalRatio;
    }
    const BracketOutcome outcome = worker.Outcome();
    if (worker.TrailingFlags() != 0) std::feraiseexcept(worker.TrailingFlags());
    return outcome;
}

}  // namespace

Searched SearchPolicy(PolicyKind kind, OptimizationState& state,
                      std::optional<ConcurrentOrderQuantitySearch>& worker) {
    switch (kind) {
        case PolicyKind::BaseStock: {
            const BracketOutcome outcome = OptimizeBaseStock(state);
            return BracketSearched(kind, state.optimalBaseStockLevel, outcome, state,
                                   *state.baseStockSearch);
        }
        case PolicyKind::OrderQuantity: {
            BracketOutcome outcome;
            if (worker) {
                outcome = TakeConcurrentSearch(state, *worker);
                worker.reset();
            } else {
                outcome = OptimizeOrderQuantity(state);
            }
            return BracketSearched(kind, state.optimalOrderQuantity, outcome, state,
                                   *state.orderQuantitySearch);
        }
        case PolicyKind::FixedP3: {
            const P3SearchOutcome outcome = OptimizeTargetP3(state);
            Searched searched{
                ResultOfLastRun(kind, state.evaluation.policy.targetP3, state.evaluation.policy),
                kP3WarmUpPeriods};
            searched.result.searchPoints = outcome.steps;
            searched.result.searchThreshold = outcome.threshold;
            if (outcome.reachedRangeEnd)
                searched.result.note = "P3 search reached the end of its range";
            return searched;
        }
    }
    return {};
}

Real PenalizedCost(OptimizationState& state, PolicyKind kind, Real parameter) {
    return kind == PolicyKind::BaseStock ? PenalizedCostBS(state, parameter)
                                         : PenalizedCostFOQ(state, parameter);
}

Real LowerLimit(PolicyKind kind) { return kind == PolicyKind::BaseStock ? 0 : kOrderFloor; }

std::size_t RunAtOptimum(EvaluationState& state, PolicyKind kind, Real parameter) {
    switch (kind) {
        case PolicyKind::BaseStock:
            EvaluateBaseStock(state, parameter >= 0 ? parameter : 0);
            return static_cast<std::size_t>(kWarmUpPeriods);
        case PolicyKind::OrderQuantity:
            EvaluateOrderQuantity(state, parameter >= kOrderFloor ? parameter : kOrderFloor);
            return static_cast<std::size_t>(kWarmUpPeriods);
        case PolicyKind::FixedP3:
            state.policy.targetP3 = parameter;
            EvaluateFixedP3(state, kP3WarmUpPeriods, kMeasuredPeriods);
            return static_cast<std::size_t>(kP3WarmUpPeriods);
    }
    return 0;
}

}  // namespace quendar
