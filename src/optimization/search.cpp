#include "optimization/search.h"

#include <cfenv>
#include <cmath>
#include <optional>
#include <utility>

#include "common/fp_faults.h"
#include "model/inputs.h"
#include "optimization/p3_runs_ahead_on_second_core.h"

namespace quendar {

void RunGate::Poll() const {
    if ((stop && stop->load()) || (cancelled && cancelled())) throw SearchStopped{};
    ClearFloatingPointFaults();
}

void RunGate::CheckRun() const {
    if (stop && stop->load()) throw SearchStopped{};
    if (auto fault = FloatingPointFault()) throw SearchStopped{std::move(fault)};
}

namespace {

void AfterEvaluationRun(OptimizationState& state) {
    if (state.afterEvaluationRun) state.afterEvaluationRun();
}

// The state as the run at `target` leaves it, with its fault flags raised here.
void TakeRunAhead(OptimizationState& state, P3RunsAhead& ahead, Real target, Real measuredPeriods) {
    FixedP3RunResult result = ahead.Take(target, measuredPeriods);
    EvaluationState& evaluation = state.evaluation;
    evaluation.policy = std::move(result.policy);
    evaluation.evaluationPipeline = std::move(result.pipeline);
    if (result.recordedInterval) evaluation.intervalRatio = result.intervalRatio;
    evaluation.exactEvaluations = evaluation.exactEvaluations + result.evaluations;
    if (result.faultFlags != 0) std::feraiseexcept(result.faultFlags);
}

bool InsideTargetRange(Real target) { return target > 0 && target < 1; }

// One cost call of a search, counted in its record.
Real RecordedCost(OptimizationState& state, SearchRecord& record,
                  Real (*penalizedCost)(OptimizationState&, Real), Real parameter) {
    record.evaluationRuns = record.evaluationRuns + 1;
    const Real cost = penalizedCost(state, parameter);
    record.points.push_back({parameter, cost});
    if (state.evaluation.policy.intervalCount > 0) {
        record.recordedInterval = true;
        record.intervalRatio = state.evaluation.intervalRatio;
    }
    return cost;
}

// The search as recorded: its runs counted, its result and what its runs left restored. The runs
// do not touch the target, so it keeps its value.
void RepeatRecordedSearch(OptimizationState& state, const SearchRecord& record, Real& result) {
    for (int run = 0; run < record.evaluationRuns; ++run) AfterEvaluationRun(state);
    result = record.result;
    const Real targetP3 = state.evaluation.policy.targetP3;
    state.evaluation.policy = record.policy;
    state.evaluation.policy.targetP3 = targetP3;
    if (record.recordedInterval) state.evaluation.intervalRatio = record.intervalRatio;
}

}  // namespace

BracketOutcome BracketSearch(const CostFunction& cost, Real& point, int maxSteps, Real relTolerance,
                             Real expansionFactor, Real lowerLimit) {
    BracketOutcome outcome;
    const Real k = expansionFactor;
    Real M = point;
    Real A = point / 2;
    Real B = point * 2;
    Real C = cost(M);

    // The ends are compared with the fixed cost of the start only; a cheaper end does not
    // become the middle.
    for (int rounds = 0; C >= cost(B); ++rounds) {
        if (rounds == kMaxWideningRounds) {
            outcome.wideningBounded = true;
            break;
        }
        B = B + k * (B - M);
    }
    for (int rounds = 0; C >= cost(A); ++rounds) {
        if (A < lowerLimit) break;
        if (rounds == kMaxWideningRounds) {
            outcome.wideningBounded = true;
            break;
        }
        A = A - k * (M - A);
    }

    const Real absoluteWidth = 0.01L;
    int steps = 0;
    while ((B - A) > relTolerance * std::fabs(M) && steps < maxSteps &&
           std::fabs(B - A) > absoluteWidth) {
        steps = steps + 1;
        Real P = (A + M) / 2;
        Real D = cost(P);
        if (D < C) {
            B = M;
            M = P;
            C = D;
        } else {
            A = P;
        }
        P = (B + M) / 2;
        D = cost(P);
        if (D < C) {
            A = M;
            M = P;
            C = D;
        } else {
            B = P;
        }
    }

    const Real x = ((A + M) + B) / 3;
    cost(x);  // leaves the statistics of the run at the result
    point = x;
    return outcome;
}

Real PenalizedCostBS(OptimizationState& state, Real baseStockLevel) {
    Real cost;
    if (baseStockLevel >= 0) {
        cost = EvaluateBaseStock(state.evaluation, baseStockLevel);
    } else {
        cost = EvaluateBaseStock(state.evaluation, 0) - 10 * baseStockLevel;
    }
    AfterEvaluationRun(state);
    return cost;
}

Real PenalizedCostFOQ(OptimizationState& state, Real orderQuantity) {
    Real cost;
    if (orderQuantity >= kOrderFloor) {
        cost = EvaluateOrderQuantity(state.evaluation, orderQuantity);
    } else {
        cost = EvaluateOrderQuantity(state.evaluation, kOrderFloor) +
               10 * (kOrderFloor - orderQuantity);
    }
    AfterEvaluationRun(state);
    return cost;
}

BracketOutcome OptimizeBaseStock(OptimizationState& state) {
    const ModelInputs& inputs = state.evaluation.inputs;
    state.optimalBaseStockLevel =
        (inputs.leadTime + 1) * MeanDemand(state.evaluation.policy.demand);
    SearchRecord record;
    const BracketOutcome outcome =
        BracketSearch([&](Real S) { return RecordedCost(state, record, PenalizedCostBS, S); },
                      state.optimalBaseStockLevel, 1000, 0.01L, 2, 0);
    if (state.optimalBaseStockLevel < 0) state.optimalBaseStockLevel = 0;
    record.result = state.optimalBaseStockLevel;
    record.policy = state.evaluation.policy;
    state.baseStockSearch = record;
    return outcome;
}

BracketOutcome OptimizeOrderQuantity(OptimizationState& state) {
    state.optimalOrderQuantity = MeanDemand(state.evaluation.policy.demand) / 2;
    SearchRecord record;
    const BracketOutcome outcome =
        BracketSearch([&](Real Q) { return RecordedCost(state, record, PenalizedCostFOQ, Q); },
                      state.optimalOrderQuantity, 1000, 0.01L, 1.2L, kOrderFloor);
    if (kOrderFloor > state.optimalOrderQuantity) state.optimalOrderQuantity = kOrderFloor;
    record.result = state.optimalOrderQuantity;
    record.policy = state.evaluation.policy;
    state.orderQuantitySearch = record;
    return outcome;
}

Real P3Threshold(Real penaltyCost, Real holdingCost) {
    return (penaltyCost * 2 + holdingCost) / holdingCost;
}

Real StartingTargetP3(Real baseStockCost, Real baseStockFraction, Real orderQuantityCost,
                      Real orderQuantityFraction) {
    return baseStockCost <= orderQuantityCost ? baseStockFraction : orderQuantityFraction;
}

P3Bracket SearchTargetP3(Real start, Real threshold, const RatioFunction& ratioAt) {
    P3Bracket bracket;
    Real target = start;
    const Real difference = ratioAt(target) - threshold;
    if (difference > 0) {
        bracket.upperEnd = target;
        Real ratio;
        do {
            const Real next = target - kP3Step;
            if (!InsideTargetRange(next)) {
                bracket.reachedRangeEnd = true;
                break;
            }
            target = next;
            ratio = ratioAt(target);
        } while (ratio >= threshold);
        bracket.lowerEnd = target;
    } else if (difference < 0) {
        bracket.lowerEnd = target;
        Real ratio;
        do {
            const Real next = target + kP3Step;
            if (!InsideTargetRange(next)) {
                bracket.reachedRangeEnd = true;
                break;
            }
            target = next;
            ratio = ratioAt(target);
        } while (ratio <= threshold);
        bracket.upperEnd = target;
    } else {
        bracket.lowerEnd = target;
        bracket.upperEnd = target;
    }
    if (bracket.reachedRangeEnd) {
        bracket.lowerEnd = target;
        bracket.upperEnd = target;
    }

    while ((bracket.upperEnd - bracket.lowerEnd) > kP3BracketWidth) {
        target = (bracket.upperEnd + bracket.lowerEnd) / 2;
        if (ratioAt(target) <= threshold) {
            bracket.lowerEnd = target;
        } else {
            bracket.upperEnd = target;
        }
    }
    bracket.target = (bracket.upperEnd + bracket.lowerEnd) / 2;
    return bracket;
}

P3SearchOutcome OptimizeTargetP3(OptimizationState& state) {
    PolicyState& policy = state.evaluation.policy;
    const Real N = kMeasuredPeriods;

    const OptimizationLevers& levers = state.evaluation.levers;
    const bool reuse = levers.reuseSearches && state.baseStockSearch && state.orderQuantitySearch;
    // The searches repeat those the driver made just before, on the same inputs and seeds.
    const auto search = [&](const std::optional<SearchRecord>& record, Real& result,
                            BracketOutcome (*optimize)(OptimizationState&)) {
        if (reuse) {
            RepeatRecordedSearch(state, *record, result);
        } else {
            optimize(state);
        }
    };
    search(state.baseStockSearch, state.optimalBaseStockLevel, OptimizeBaseStock);
    const Real baseStockCost = policy.costSum / N;
    const Real baseStockFraction = 1 - policy.stockoutCount / N;
    policy.targetP3 = baseStockFraction;

    search(state.orderQuantitySearch, state.optimalOrderQuantity, OptimizeOrderQuantity);
    const Real orderQuantityCost = policy.costSum / N;
    const Real orderQuantityFraction = 1 - policy.stockoutCount / N;

    Real start = StartingTargetP3(baseStockCost, baseStockFraction, orderQuantityCost,
                                  orderQuantityFraction);
    // No order can exceed a target of 1 (a run without any stock-out gives it, e.g. for
    // deterministic demand): start from the highest fraction below 1 that a run can show.
    if (!(start < 1)) start = 1 - 1 / N;
    const Real threshold =
        P3Threshold(state.evaluation.inputs.penaltyCost, state.evaluation.inputs.holdingCost);
    // The runs are made ahead where they can be foreseen, guided at first by the
    // interval ratio of the cheaper policy's last run, taken at the start. Measured on a range of
    // inputs, the fixed-P3 policy shows a ratio about 7 % higher at the same non-stockout fraction.
    std::optional<P3RunsAhead> ahead;
    if (levers.twoThreads) {
        const std::optional<SearchRecord>& cheaper =
            baseStockCost <= orderQuantityCost ? state.baseStockSearch : state.orderQuantitySearch;
        std::optional<Real> guess;
        if (cheaper && cheaper->recordedInterval) guess = cheaper->intervalRatio * 1.07L;
        ahead.emplace(state.evaluation, start, threshold, state.evaluation.intervalRatio, guess);
    }
    const auto run = [&](Real target, Real measuredPeriods) {
        policy.targetP3 = target;
        if (ahead) {
            TakeRunAhead(state, *ahead, target, measuredPeriods);
        } else {
            EvaluateFixedP3(state.evaluation, kP3WarmUpPeriods, measuredPeriods);
        }
        AfterEvaluationRun(state);
    };
    P3SearchOutcome outcome;
    outcome.threshold = threshold;
    const P3Bracket bracket = SearchTargetP3(start, threshold, [&](Real target) {
        run(target, kP3SearchPeriods);
        outcome.steps.push_back({target, state.evaluation.intervalRatio});
        return state.evaluation.intervalRatio;
    });
    if (state.beforeFinalP3Run) state.beforeFinalP3Run();
    run(bracket.target, kMeasuredPeriods);
    outcome.reachedRangeEnd = bracket.reachedRangeEnd;
    return outcome;
}

}  // namespace quendar
