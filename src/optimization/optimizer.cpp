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
#include "optimization/policy_searches.h"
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
    state.beforeFinalP3Run = [&] {
        if (callbacks.onProgress) callbacks.onProgress({searching, evaluationRuns, true});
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
            // Points below the limit were runs at the limit, which cost no more.
            if (const auto range = WithinOnePercentOfLeast(result.searchPoints)) {
                result.nearOptimalLow = std::max(range->low, LowerLimit(result.kind));
                result.nearOptimalHigh = std::max(range->high, LowerLimit(result.kind));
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
            report(SearchPolicy(kind, state, worker));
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
