#include "optimization/evaluation.h"

#include <cmath>
#include <limits>

#include "experiment/experiment.h"
#include "policies/order_rules.h"
#include "stochastic/demand.h"

namespace quendar {
namespace {

// The skeleton the three kinds of run share. fillSlots(pipeline, L) fills slots 1 .. L at the
// start; placeOrder(pipeline, L) writes the period's order into slot L after the shift.
template <class FillSlots, class PlaceOrder>
void SimulatePolicy(EvaluationState& state, Real warmUpPeriods, Real measuredPeriods,
                    FillSlots fillSlots, PlaceOrder placeOrder) {
    PolicyState& s = state.policy;
    std::vector<Real>& pipeline = state.evaluationPipeline;
    const Real meanDemand = s.demand.meanDemand;
    const Real h = state.inputs.holdingCost;
    const Real p = state.inputs.penaltyCost;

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
    s.period = 1;

    while (s.period <= warmUpPeriods) {
        s.onHand = s.onHand + pipeline[1];
        for (std::int32_t j = 1; j <= L - 1; ++j) pipeline[j] = pipeline[j + 1];
        placeOrder(pipeline, L);
        s.inventoryPosition = s.inventoryPosition + pipeline[L];
        s.lastDemand = DrawDemand(s.demand, s.streams);
        s.onHand = s.onHand - s.lastDemand;
        if (s.onHand < 0) {
            s.inventoryPosition = (s.inventoryPosition - s.onHand) - s.lastDemand;
            s.onHand = 0;
        } else {
            s.inventoryPosition = s.inventoryPosition - s.lastDemand;
        }
        s.period = s.period + 1;
    }

    s.period = 1;
    Real periodsSinceStockout = kNoStockoutYet;
    while (s.period <= measuredPeriods) {
        s.onHand = s.onHand + pipeline[1];
        AddMoments(s.orderSum, s.orderSumSq, pipeline[1]);
        for (std::int32_t j = 1; j <= L - 1; ++j) pipeline[j] = pipeline[j + 1];
        placeOrder(pipeline, L);
        if (pipeline[L] > 0) s.orderCount = s.orderCount + 1;
        s.inventoryPosition = s.inventoryPosition + pipeline[L];
        s.lastDemand = DrawDemand(s.demand, s.streams);
        s.onHand = s.onHand - s.lastDemand;
        if (s.onHand < 0) {
            CountStockoutInterval(true, periodsSinceStockout, s);
            s.stockoutCount = s.stockoutCount + 1;
            s.costSum = s.costSum + (-s.onHand) * p;
            s.inventoryPosition = (s.inventoryPosition - s.onHand) - s.lastDemand;
            s.onHand = 0;
        } else {
            s.inventoryPosition = s.inventoryPosition - s.lastDemand;
            CountStockoutInterval(false, periodsSinceStockout, s);
        }
        s.inventorySum = s.inventorySum + s.onHand;
        s.costSum = h * s.onHand + s.costSum;
        s.period = s.period + 1;
    }

    UpdateIntervalRatio(s, state.intervalRatio);
}

void FillWithMeanDemand(std::vector<Real>& pipeline, std::int32_t L, Real meanDemand) {
    for (std::int32_t j = 1; j <= L; ++j) pipeline[j] = meanDemand;
}

}  // namespace

EvaluationState MakeEvaluationState(const ModelInputs& inputs) {
    EvaluationState state;
    state.inputs = inputs;
    state.policy.demand = MakeDemandModel(inputs.meanDemand, inputs.sdDemand);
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
    state.policy.streams = SeededDemandStreams(6);
    const Real meanDemand = state.policy.demand.meanDemand;
    SimulatePolicy(
        state, state.warmUpPeriods, state.measuredPeriods,
        [&](std::vector<Real>& pipeline, std::int32_t L) {
            FillWithMeanDemand(pipeline, L, meanDemand);
        },
        [&](std::vector<Real>& pipeline, std::int32_t L) {
            pipeline[L] = BaseStockOrder(baseStockLevel, state.policy.inventoryPosition);
        });
    return state.policy.costSum / state.measuredPeriods;
}

Real EvaluateOrderQuantity(EvaluationState& state, Real orderQuantity) {
    const std::int32_t k = OrderInterval(orderQuantity, state.policy.demand.meanDemand);
    state.policy.streams = SeededDemandStreams(6);
    // The cycle counter runs on from the warm-up into the measured periods.
    std::int32_t c = 1;
    SimulatePolicy(
        state, state.warmUpPeriods, state.measuredPeriods,
        [&](std::vector<Real>& pipeline, std::int32_t L) {
            FillOrderQuantitySlots(pipeline, L, orderQuantity, k);
        },
        [&](std::vector<Real>& pipeline, std::int32_t L) {
            if (c == k) {
                pipeline[L] = orderQuantity;
                c = 1;
            } else {
                pipeline[L] = 0;
                c = c + 1;
            }
        });
    return state.policy.costSum / state.measuredPeriods;
}

void EvaluateFixedP3(EvaluationState& state, Real warmUpPeriods, Real measuredPeriods) {
    PolicyState& s = state.policy;
    s.streams = SeededDemandStreams(6);
    FitTwoMoments(s.demand.meanDemand, s.demand.demandCv2, FitForm::Demand, s.demand.fit);
    const Real meanDemand = s.demand.meanDemand;
    SimulatePolicy(
        state, warmUpPeriods, measuredPeriods,
        [&](std::vector<Real>& pipeline, std::int32_t L) {
            FillWithMeanDemand(pipeline, L, meanDemand);
        },
        [&](std::vector<Real>& pipeline, std::int32_t L) {
            pipeline[L] = FixedP3Order(pipeline, L, s.targetP3, s.onHand, s.demand.meanDemand,
                                       s.demand.sdDemand);
            if (kOrderFloor > pipeline[L]) pipeline[L] = 0;
        });
}

}  // namespace quendar
