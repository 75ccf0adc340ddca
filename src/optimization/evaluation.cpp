#include "optimization/evaluation.h"

#include <cmath>
#include <limits>

#include "model/inputs.h"
#include "optimization/evaluation_on_sequence.h"
#include "policies/order_rules.h"
#include "policies/period_step.h"
#include "stochastic/demand.h"

namespace quendar {
namespace {

// An evaluation run as written: its streams reseeded, its demands drawn period by period.
// fillSlots(pipeline, L) fills slots 1 .. L at the start; placeOrder(pipeline, L) gives the
// period's order from the outstanding orders after the move and the state's stock and position.
template <class FillSlots, class PlaceOrder>
void SimulatePolicy(EvaluationState& state, Real warmUpPeriods, Real measuredPeriods,
                    FillSlots fillSlots, PlaceOrder placeOrder) {
    PolicyState& s = state.policy;
    std::vector<Real>& pipeline = state.evaluationPipeline;
    const Real meanDemand = MeanDemand(s.demand);
    const Real h = state.inputs.holdingCost;
    const Real p = state.inputs.penaltyCost;

    s.streams = state.runStreams;
    s.onHand = meanDemand;
    const std::int32_t L = RoundedLeadTime(state.inputs.leadTime);
    s.inventoryPosition = static_cast<Real>(L + 1) * meanDemand;
    fillSlots(pipeline, L);
    s.costSum = 0;
    s.inventorySum = 0;
    s.stockoutCount = 0;
    s.orderSum = 0;
    s.orderSumSq = 0;
    s.orderCount = 0;
    s.intervalSum = 0;
    s.intervalSumSq = 0;
    s.intervalCount = 0;
    s.batchEnds.clear();
    // The loop below makes floor(measuredPeriods) periods; batches only where each has some.
    const Real batchLength = measuredPeriods >= kRunBatches && measuredPeriods < 0x1p62L
                                 ? std::floor(measuredPeriods)
                                 : 0;
    int batch = 0;
    std::size_t done = 0;

    ShiftingPipeline slots{pipeline.data(), L};
    const auto order = [&] { return placeOrder(pipeline, L); };
    const auto demand = [&] { return s.lastDemand = DrawDemand(s.demand, s.streams); };
    // A look at the flags that end the run early in its first period and every
    // PeriodsBetweenPolls(L) periods after it.
    const std::size_t periodsBetweenPolls = PeriodsBetweenPolls(L);
    std::size_t sinceLook = periodsBetweenPolls;
    const auto abandoned = [&] {
        if (sinceLook < periodsBetweenPolls) {
            ++sinceLook;
            return false;
        }
        sinceLook = 1;
        return RunAbandoned(state);
    };
    for (s.period = 1; s.period <= warmUpPeriods; s.period = s.period + 1) {
        if (abandoned()) return;
        StepPeriod(slots, s.onHand, s.inventoryPosition, order, demand, kIgnorePeriod);
    }

    Real periodsSinceStockout = kNoStockoutYet;
    s.measuredStartOnHand = s.onHand;
    const PeriodObserver measure{
        [&](Real arrived) { AddMoments(s.orderSum, s.orderSumSq, arrived); },
        [&](Real placed) {
            if (placed > 0) s.orderCount = s.orderCount + 1;
        },
        [&](Real lost) {
            CountStockoutInterval(true, periodsSinceStockout, s);
            s.stockoutCount = s.stockoutCount + 1;
            s.costSum = s.costSum + lost * p;
        },
        [&] { CountStockoutInterval(false, periodsSinceStockout, s); }};
    for (s.period = 1; s.period <= measuredPeriods; s.period = s.period + 1) {
        if (abandoned()) return;
        StepPeriod(slots, s.onHand, s.inventoryPosition, order, demand, measure);
        s.inventorySum = s.inventorySum + s.onHand;
        s.costSum = h * s.onHand + s.costSum;
        ++done;
        if (batchLength > 0 && batch < kRunBatches &&
            done == BatchBoundary(batch, static_cast<std::size_t>(batchLength))) {
            s.batchEnds.push_back({s.onHand, s.costSum, s.inventorySum, s.stockoutCount, s.orderSum,
                                   s.orderSumSq, s.orderCount});
            ++batch;
        }
    }

    UpdateIntervalRatio(s, state.intervalRatio);
}

Real EvaluateBaseStockLiteral(EvaluationState& state, Real baseStockLevel) {
    const Real meanDemand = MeanDemand(state.policy.demand);
    SimulatePolicy(
        state, state.warmUpPeriods, state.measuredPeriods,
        [&](std::vector<Real>& pipeline, std::int32_t L) {
            for (std::int32_t j = 1; j <= L; ++j) pipeline[j] = meanDemand;
        },
        [&](const std::vector<Real>&, std::int32_t) {
            return BaseStockOrder(baseStockLevel, state.policy.inventoryPosition);
        });
    return state.policy.costSum / state.measuredPeriods;
}

Real EvaluateOrderQuantityLiteral(EvaluationState& state, Real orderQuantity) {
    const std::int32_t k = OrderInterval(orderQuantity, MeanDemand(state.policy.demand));
    // The cycle counter runs on from the warm-up into the measured periods.
    std::int32_t c = 1;
    SimulatePolicy(
        state, state.warmUpPeriods, state.measuredPeriods,
        [&](std::vector<Real>& pipeline, std::int32_t L) {
            FillOrderQuantitySlots(pipeline, L, orderQuantity, k);
        },
        [&](const std::vector<Real>&, std::int32_t) {
            return NextOrderQuantity(c, k, orderQuantity);
        });
    return state.policy.costSum / state.measuredPeriods;
}

void EvaluateFixedP3Literal(EvaluationState& state, Real warmUpPeriods, Real measuredPeriods) {
    PolicyState& s = state.policy;
    const Real meanDemand = MeanDemand(s.demand);
    SimulatePolicy(
        state, warmUpPeriods, measuredPeriods,
        [&](std::vector<Real>& pipeline, std::int32_t L) {
            for (std::int32_t j = 1; j <= L; ++j) pipeline[j] = meanDemand;
        },
        [&](const std::vector<Real>& pipeline, std::int32_t L) {
            const Real order = FixedP3Order(pipeline, L, s.targetP3, s.onHand, s.demand);
            return kOrderFloor > order ? Real{0} : order;
        });
}

}  // namespace

EvaluationState MakeEvaluationState(const ModelInputs& inputs) {
    EvaluationState state;
    state.inputs = inputs;
    state.policy.demand = MakeDemandModel(inputs);
    const std::int32_t L = RoundedLeadTime(inputs.leadTime);
    state.evaluationPipeline.assign(static_cast<std::size_t>(L) + 1, 0);
    return state;
}

std::int32_t OrderInterval(Real orderQuantity, Real meanDemand) {
    const Real quotient = std::trunc(orderQuantity / meanDemand);
    constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();
    if (!(quotient < static_cast<Real>(largest))) return largest;
    return static_cast<std::int32_t>(quotient) + 1;
}

void FillOrderQuantitySlots(std::vector<Real>& pipeline, std::int32_t L, Real orderQuantity,
                            std::int32_t orderInterval) {
    for (std::int32_t j = 1; j <= L; ++j) pipeline[j] = j % orderInterval == 0 ? orderQuantity : 0;
}

Real EvaluateBaseStock(EvaluationState& state, Real baseStockLevel) {
    if (state.levers.demandSequence && EvaluateBaseStockOnSequence(state, baseStockLevel)) {
        return state.policy.costSum / state.measuredPeriods;
    }
    return EvaluateBaseStockLiteral(state, baseStockLevel);
}

Real EvaluateOrderQuantity(EvaluationState& state, Real orderQuantity) {
    if (state.levers.demandSequence && EvaluateOrderQuantityOnSequence(state, orderQuantity)) {
        return state.policy.costSum / state.measuredPeriods;
    }
    return EvaluateOrderQuantityLiteral(state, orderQuantity);
}

void EvaluateFixedP3(EvaluationState& state, Real warmUpPeriods, Real measuredPeriods) {
    if (state.levers.demandSequence &&
        EvaluateFixedP3OnSequence(state, warmUpPeriods, measuredPeriods)) {
        return;
    }
    EvaluateFixedP3Literal(state, warmUpPeriods, measuredPeriods);
}

}  // namespace quendar
