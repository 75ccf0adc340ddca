#include "optimization/optimizer.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <system_error>
#include <utility>

#include "common/fp_faults.h"
#include "model/inputs.h"
#include "model/policy_kind.h"
#include "optimization/concurrent_foq_search.h"
#include "optimization/evaluation_on_sequence.h"
#include "optimization/result_precision.h"
#include "optimization/search.h"
#include "stochastic/demand_sequence.h"

namespace quendar {
namespace {

// Every run of an optimization reads at most this many demands of the common sequence.
constexpr std::size_t kDemandsOfOptimization = static_cast<std::size_t>(
    std::max(kWarmUpPeriods + kMeasuredPeriods, kP3WarmUpPeriods + kMeasuredPeriods));

}  // namespace

PolicyResult ResultOfLastRun(PolicyKind kind, Real parameter, const PolicyState& policy) {
    const Real N = kMeasuredPeriods;
    PolicyResult result;
    result.kind = kind;
    result.parameter = parameter;
    result.p3 = 1 - policy.stockoutCount / N;
    result.inventory = policy.inventorySum / N;
    result.costs = policy.costSum / N;
    result.orderVolatility = 0;
    // Without a positive order (S <= 0) or with orders so even that rounding leaves no positive
    // variance, nothing varies; the quotients would be 0 / 0 or the root of a negative number.
    if (Policy(kind).ordersVary && policy.orderCount > 0) {
        const Real mu = policy.orderSum / policy.orderCount;
        const Real variance = policy.orderSumSq / policy.orderCount - mu * mu;
        if (variance > 0) result.orderVolatility = std::sqrt(variance) / mu;
    }
    return result;
}

namespace {

const char* const kWideningNote = "the widening of the search bracket reached its bound";

// A policy's search done: its result from the last run, and the warm-up of that run.
struct Searched {
    PolicyResult result;
    Real warmUpPeriods = kWarmUpPeriods;
};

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

// The search of one policy's parameter, as each policy is searched; `worker`, when there is one,
// has made the FOQ search on the second core.
Searched Search(PolicyKind kind, OptimizationState& state,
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

}  // namespace

OptimizationOutcome RunOptimization(const ModelInputs& inputs,
                                    const OptimizationCallbacks& callbacks,
                                    const OptimizationLevers& levers) {
    OptimizationOutcome outcome;
    ClearFloatingPointFaults();

    PolicyKind searching = kPolicies.front();
    int evaluationRuns = 0;
    const RunGate gate{callbacks.stop, callbacks.cancelled};

    OptimizationState state;
    state.afterEvaluationRun = [&] {
        gate.CheckRun();
        evaluationRuns = evaluationRuns + 1;
        if (callbacks.onProgress) callbacks.onProgress({searching, evaluationRuns});
        gate.Poll();
    };
    // The demands of the runs, for the demand of each batch: those drawn once, or drawn here
    // for the optimization as written (their arithmetic is that of the runs, whose faults have
    // been taken by then).
    std::shared_ptr<const DemandSequence> demands;
    const auto report = [&](Searched searched) {
        if (auto fault = FloatingPointFault()) throw SearchStopped{std::move(fault)};
        PolicyResult& result = searched.result;
        result.evaluationRuns = evaluationRuns;
        if (!demands) {
            demands = state.evaluation.demandSequence;
            if (!demands || demands->demands.size() < kDemandsOfOptimization) {
                demands = std::make_shared<const DemandSequence>(
                    DrawDemandSequence(state.evaluation.policy.demand, state.evaluation.runStreams,
                                       kDemandsOfOptimization));
            }
        }
        if (SearchedByCost(result.kind)) {
            if (const auto range = WithinOnePercentOfLeast(result.searchPoints)) {
                result.nearOptimalLow = range->low;
                result.nearOptimalHigh = range->high;
            }
        }
        const PolicyState& last = state.evaluation.policy;
        const std::size_t measured = static_cast<std::size_t>(last.period) - 1;
        result.precision = PrecisionOfRun(
            result.kind, last,
            BatchDemands(demands->demands, static_cast<std::size_t>(searched.warmUpPeriods),
                         measured));
        outcome.results.push_back(result);
        if (callbacks.onResult) callbacks.onResult(outcome.results.back());
        ClearFloatingPointFaults();
    };

    try {
        state.evaluation = MakeEvaluationState(inputs);
        state.evaluation.levers = levers;
        state.evaluation.stop = callbacks.stop;
        if (auto fault = FloatingPointFault()) throw SearchStopped{std::move(fault)};

        std::optional<ConcurrentOrderQuantitySearch> worker;
        for (PolicyKind kind : kPolicies) {
            searching = kind;
            evaluationRuns = 0;
            gate.Poll();
            if (kind == kPolicies.front()) {
                if (levers.demandSequence) {
                    // Drawn where the first run would draw them: their faults are that run's.
                    PrepareDemandSequence(state.evaluation, kDemandsOfOptimization,
                                          levers.twoThreads ? 2 : 1);
                }
                if (levers.twoThreads) {
                    try {
                        worker.emplace(state);
                    } catch (const std::system_error&) {
                        // No second thread: the FOQ search follows the BS search.
                    }
                }
            }
            report(Search(kind, state, worker));
        }

        for (const auto& [first, second] : kComparedPolicies) {
            const auto comparison =
                ComparePolicies(first, outcome.results[PolicyIndex(first)].precision, second,
                                outcome.results[PolicyIndex(second)].precision);
            if (comparison) outcome.comparisons.push_back(*comparison);
        }
        ClearFloatingPointFaults();
    } catch (const SearchStopped& stop) {
        outcome.fault = stop.fault;
        outcome.cancelled = !stop.fault;
    }
    return outcome;
}

}  // namespace quendar
