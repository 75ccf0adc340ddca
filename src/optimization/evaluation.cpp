#include "optimization/evaluation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "model/inputs.h"
#include "policies/order_rules.h"
#include "stochastic/demand.h"
#include "stochastic/erlang.h"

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

namespace {

Real EvaluateBaseStockLiteral(EvaluationState& state, Real baseStockLevel) {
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

Real EvaluateOrderQuantityLiteral(EvaluationState& state, Real orderQuantity) {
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

void EvaluateFixedP3Literal(EvaluationState& state, Real warmUpPeriods, Real measuredPeriods) {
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

// The skeleton of SimulatePolicy on a drawn demand sequence: the same arithmetic in the same order,
// with the state in locals while the periods run. placeOrder(pipeline, L, onHand, position)
// returns the period's order, which goes into slot L. Where the order rule does not read the
// outstanding orders (kRing), slots 1 .. L are kept as a ring that turns by one slot a period
// instead of moving L - 1 orders, and is put in order at the end.
template <bool kRing, class FillSlots, class PlaceOrder>
void SimulateOnSequence(EvaluationState& state, std::size_t warmUpPeriods,
                        std::size_t measuredPeriods, FillSlots fillSlots, PlaceOrder placeOrder) {
    PolicyState& s = state.policy;
    const DemandSequence& sequence = *state.demandSequence;
    const Real* demand = sequence.demands.data();
    Real* pipeline = state.evaluationPipeline.data();
    const Real meanDemand = s.demand.meanDemand;
    const Real h = state.inputs.holdingCost;
    const Real p = state.inputs.penaltyCost;

    Real onHand = meanDemand;
    const std::int32_t L = RoundedLeadTime(state.inputs.leadTime);
    Real position = static_cast<Real>(L + 1) * meanDemand;
    fillSlots(pipeline, L);

    std::int32_t first = 1;  // the ring's slot 1
    // Slot 1 arrives; the others move on and the period's order takes slot L.
    const auto turn = [&](Real*& arriving, Real*& placed) {
        if constexpr (kRing) {
            arriving = pipeline + first;
            placed = arriving;
            first = first == L ? 1 : first + 1;
        } else {
            arriving = pipeline + 1;
            placed = pipeline + L;
        }
    };
    const auto shift = [&] {
        if constexpr (!kRing) {
            for (std::int32_t j = 1; j <= L - 1; ++j) pipeline[j] = pipeline[j + 1];
        }
    };
    const auto poll = [&](std::size_t t) {
        if (state.abandon && t % 1024 == 0 && state.abandon->load(std::memory_order_relaxed)) {
            throw RunAbandoned{};
        }
    };
    std::size_t t = 0;
    Real* arriving;
    Real* placed;
    for (; t < warmUpPeriods; ++t) {
        poll(t);
        turn(arriving, placed);
        onHand = onHand + *arriving;
        shift();
        const Real order = placeOrder(pipeline, L, onHand, position);
        *placed = order;
        position = position + order;
        const Real d = demand[t];
        onHand = onHand - d;
        if (onHand < 0) {
            position = (position - onHand) - d;
            onHand = 0;
        } else {
            position = position - d;
        }
    }

    // The counts and the intervals are whole numbers far below 2^64, which the extended sums
    // hold exactly: kept as integers they free the few x87 registers for the other sums.
    Real costSum = 0;
    Real inventorySum = 0;
    Real orderSum = 0;
    Real orderSumSq = 0;
    std::int64_t stockoutCount = 0;
    std::int64_t orderCount = 0;
    std::int64_t intervalSum = 0;
    std::int64_t intervalSumSq = 0;
    std::int64_t intervalCount = 0;
    std::int64_t periodsSinceStockout = -1;  // kNoStockoutYet
    const std::size_t end = warmUpPeriods + measuredPeriods;
    for (; t < end; ++t) {
        poll(t);
        turn(arriving, placed);
        onHand = onHand + *arriving;
        AddMoments(orderSum, orderSumSq, *arriving);
        shift();
        const Real order = placeOrder(pipeline, L, onHand, position);
        *placed = order;
        if (order > 0) ++orderCount;
        position = position + order;
        const Real d = demand[t];
        onHand = onHand - d;
        if (onHand < 0) {
            if (periodsSinceStockout >= 0) {
                ++intervalCount;
                intervalSum += periodsSinceStockout;
                intervalSumSq += periodsSinceStockout * periodsSinceStockout;
            }
            periodsSinceStockout = 1;
            ++stockoutCount;
            costSum = costSum + (-onHand) * p;
            position = (position - onHand) - d;
            onHand = 0;
        } else {
            position = position - d;
            if (periodsSinceStockout > 0) ++periodsSinceStockout;
        }
        inventorySum = inventorySum + onHand;
        costSum = h * onHand + costSum;
    }

    if constexpr (kRing) std::rotate(pipeline + 1, pipeline + first, pipeline + L + 1);
    s.onHand = onHand;
    s.inventoryPosition = position;
    if (end > 0) s.lastDemand = demand[end - 1];
    s.streams = StreamsAfterDraws(sequence, end);
    s.period = static_cast<Real>(measuredPeriods) + 1;
    s.costSum = costSum;
    s.inventorySum = inventorySum;
    s.stockoutCount = static_cast<Real>(stockoutCount);
    s.orderSum = orderSum;
    s.orderSumSq = orderSumSq;
    s.orderCount = static_cast<Real>(orderCount);
    s.intervalSum = static_cast<Real>(intervalSum);
    s.intervalSumSq = static_cast<Real>(intervalSumSq);
    s.intervalCount = static_cast<Real>(intervalCount);
    UpdateIntervalRatio(s, state.intervalRatio);
}

// Longer runs than this are simulated as written rather than on a stored sequence.
constexpr std::size_t kMaxSequenceLength = std::size_t{1} << 22;

// The periods of a loop `for (period = 1; period <= periods; ++period)`, or nothing when there are
// too many to store their demands.
std::optional<std::size_t> PeriodCount(Real periods) {
    if (!(periods >= 1)) return 0;
    if (!(periods <= static_cast<Real>(kMaxSequenceLength))) return std::nullopt;
    return static_cast<std::size_t>(periods);
}

// The periods of a run of warmUp + measured periods when both can be stored, with the demand
// sequence made long enough.
std::optional<std::pair<std::size_t, std::size_t>> PrepareRun(EvaluationState& state, Real warmUp,
                                                              Real measured) {
    const auto warmUpCount = PeriodCount(warmUp);
    const auto measuredCount = PeriodCount(measured);
    if (!warmUpCount || !measuredCount || *warmUpCount + *measuredCount > kMaxSequenceLength) {
        return std::nullopt;
    }
    PrepareDemandSequence(state, *warmUpCount + *measuredCount);
    return std::pair{*warmUpCount, *measuredCount};
}

}  // namespace

void PrepareDemandSequence(EvaluationState& state, std::size_t count, int threads) {
    const std::shared_ptr<const DemandSequence>& current = state.demandSequence;
    if (current && current->model == state.policy.demand && current->demands.size() >= count)
        return;
    state.demandSequence = std::make_shared<const DemandSequence>(
        DrawDemandSequence(state.policy.demand, SeededDemandStreams(6), count, threads));
}

Real EvaluateBaseStock(EvaluationState& state, Real baseStockLevel) {
    const auto periods = state.literal
                             ? std::nullopt
                             : PrepareRun(state, state.warmUpPeriods, state.measuredPeriods);
    if (!periods) return EvaluateBaseStockLiteral(state, baseStockLevel);
    SimulateOnSequence<true>(
        state, periods->first, periods->second,
        [&](Real* pipeline, std::int32_t L) {
            for (std::int32_t j = 1; j <= L; ++j) pipeline[j] = state.policy.demand.meanDemand;
        },
        [&](Real*, std::int32_t, Real, Real position) {
            return BaseStockOrder(baseStockLevel, position);
        });
    return state.policy.costSum / state.measuredPeriods;
}

Real EvaluateOrderQuantity(EvaluationState& state, Real orderQuantity) {
    const auto periods = state.literal
                             ? std::nullopt
                             : PrepareRun(state, state.warmUpPeriods, state.measuredPeriods);
    if (!periods) return EvaluateOrderQuantityLiteral(state, orderQuantity);
    const std::int32_t k = OrderInterval(orderQuantity, state.policy.demand.meanDemand);
    std::int32_t c = 1;
    SimulateOnSequence<true>(
        state, periods->first, periods->second,
        [&](Real* pipeline, std::int32_t L) {
            for (std::int32_t j = 1; j <= L; ++j) pipeline[j] = j % k == 0 ? orderQuantity : 0;
        },
        [&](Real*, std::int32_t, Real, Real) {
            if (c == k) {
                c = 1;
                return orderQuantity;
            }
            c = c + 1;
            return Real{0};
        });
    return state.policy.costSum / state.measuredPeriods;
}

void EvaluateFixedP3(EvaluationState& state, Real warmUpPeriods, Real measuredPeriods) {
    if (state.literal) return EvaluateFixedP3Literal(state, warmUpPeriods, measuredPeriods);
    PolicyState& s = state.policy;
    FitTwoMoments(s.demand.meanDemand, s.demand.demandCv2, FitForm::Demand, s.demand.fit);
    const auto periods = PrepareRun(state, warmUpPeriods, measuredPeriods);
    if (!periods) return EvaluateFixedP3Literal(state, warmUpPeriods, measuredPeriods);
    const Real meanDemand = s.demand.meanDemand;
    const std::int32_t L = RoundedLeadTime(state.inputs.leadTime);
    // Made only when some period asks for an order: every order evaluates F, whose first fit the
    // rule makes when it is made.
    std::optional<FixedP3OrderRule> rule;
    if (periods->first + periods->second > 0) {
        rule.emplace(L, s.targetP3, meanDemand, s.demand.sdDemand, state.fixedP3Shortcut);
    }
    SimulateOnSequence<false>(
        state, periods->first, periods->second,
        [&](Real* pipeline, std::int32_t L) {
            for (std::int32_t j = 1; j <= L; ++j) pipeline[j] = meanDemand;
        },
        [&](Real* pipeline, std::int32_t L, Real onHand, Real) {
            const Real order = rule->Order(
                std::span<const Real>(pipeline, static_cast<std::size_t>(L) + 1), onHand);
            return kOrderFloor > order ? Real{0} : order;
        });
    if (rule) state.exactEvaluations = state.exactEvaluations + rule->Evaluations();
}

}  // namespace quendar
