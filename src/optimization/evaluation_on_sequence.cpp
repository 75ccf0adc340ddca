#include "optimization/evaluation_on_sequence.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "model/inputs.h"
#include "policies/fixed_p3_shortcut.h"
#include "policies/order_rules.h"
#include "policies/period_step.h"

namespace quendar {
namespace {

// fillSlots(pipeline, L) fills slots 1 .. L at the start; placeOrder(pipeline, L, onHand,
// position) gives the period's order. Pipeline is ShiftingPipeline where the order rule reads the
// outstanding orders, RingPipeline where it does not.
template <class Pipeline, class FillSlots, class PlaceOrder>
void SimulateOnSequence(EvaluationState& state, std::size_t warmUpPeriods,
                        std::size_t measuredPeriods, std::size_t periodsBetweenPolls,
                        FillSlots fillSlots, PlaceOrder placeOrder) {
    PolicyState& s = state.policy;
    const DemandSequence& sequence = *state.demandSequence;
    const Real* demands = sequence.demands.data();
    Real* pipeline = state.evaluationPipeline.data();
    const Real meanDemand = MeanDemand(s.demand);
    const Real h = state.inputs.holdingCost;
    const Real p = state.inputs.penaltyCost;

    Real onHand = meanDemand;
    const std::int32_t L = RoundedLeadTime(state.inputs.leadTime);
    Real position = static_cast<Real>(L + 1) * meanDemand;
    fillSlots(pipeline, L);

    Pipeline slots{pipeline, L};
    std::size_t t = 0;
    const auto order = [&] { return placeOrder(pipeline, L, onHand, position); };
    const auto demand = [&] { return demands[t]; };
    // The periods run in stretches of at most periodsBetweenPolls, with a look at the flags that
    // end a run early before each: the loops over the periods stay as tight as without them.
    const auto stretchEnd = [&](std::size_t end) {
        return end - t > periodsBetweenPolls ? t + periodsBetweenPolls : end;
    };
    while (t < warmUpPeriods) {
        if (RunAbandoned(state)) return;
        for (const std::size_t stretch = stretchEnd(warmUpPeriods); t < stretch; ++t) {
            StepPeriod(slots, onHand, position, order, demand, kIgnorePeriod);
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
    const Real measuredStartOnHand = onHand;
    // The periods run batch by batch, with the sums taken at each batch's end outside the loop
    // over its periods, which stays as tight as without batches.
    const bool batched = measuredPeriods >= kRunBatches;
    std::vector<BatchEnd> batchEnds;
    if (batched) batchEnds.reserve(kRunBatches);
    for (int batch = 0; batch < (batched ? kRunBatches : 1); ++batch) {
        const std::size_t batchEnd =
            batched ? warmUpPeriods + BatchBoundary(batch, measuredPeriods) : end;
        while (t < batchEnd) {
            if (RunAbandoned(state)) return;
            // The period step of policies/period_step.h written out: through its observer, the
            // x87 registers no longer hold the sums here, and the runs take 25 to 30 % longer.
            for (const std::size_t stretch = stretchEnd(batchEnd); t < stretch; ++t) {
                const Real& arriving = slots.Arriving();
                onHand = onHand + arriving;
                AddMoments(orderSum, orderSumSq, arriving);
                slots.MoveOn();
                const Real placed = order();
                slots.Place(placed);
                if (placed > 0) ++orderCount;
                position = position + placed;
                const Real d = demand();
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
        }
        if (batched) {
            batchEnds.push_back({onHand, costSum, inventorySum, static_cast<Real>(stockoutCount),
                                 orderSum, orderSumSq, static_cast<Real>(orderCount)});
        }
    }

    if constexpr (requires { slots.Unwind(); }) slots.Unwind();
    s.onHand = onHand;
    s.inventoryPosition = position;
    if (end > 0) s.lastDemand = demands[end - 1];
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
    s.measuredStartOnHand = measuredStartOnHand;
    s.batchEnds = std::move(batchEnds);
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
    if (current && current->model == state.policy.demand && current->start == state.runStreams &&
        current->demands.size() >= count)
        return;
    state.demandSequence = std::make_shared<const DemandSequence>(
        DrawDemandSequence(state.policy.demand, state.runStreams, count, threads));
}

bool EvaluateBaseStockOnSequence(EvaluationState& state, Real baseStockLevel) {
    const auto periods = PrepareRun(state, state.warmUpPeriods, state.measuredPeriods);
    if (!periods) return false;
    const Real meanDemand = MeanDemand(state.policy.demand);
    SimulateOnSequence<RingPipeline>(
        state, periods->first, periods->second, kPeriodsBetweenPolls,
        [&](Real* pipeline, std::int32_t L) {
            for (std::int32_t j = 1; j <= L; ++j) pipeline[j] = meanDemand;
        },
        [&](const Real*, std::int32_t, Real, Real position) {
            return BaseStockOrder(baseStockLevel, position);
        });
    return true;
}

bool EvaluateOrderQuantityOnSequence(EvaluationState& state, Real orderQuantity) {
    const auto periods = PrepareRun(state, state.warmUpPeriods, state.measuredPeriods);
    if (!periods) return false;
    const std::int32_t k = OrderInterval(orderQuantity, MeanDemand(state.policy.demand));
    std::int32_t c = 1;
    SimulateOnSequence<RingPipeline>(
        state, periods->first, periods->second, kPeriodsBetweenPolls,
        [&](Real* pipeline, std::int32_t L) {
            for (std::int32_t j = 1; j <= L; ++j) pipeline[j] = j % k == 0 ? orderQuantity : 0;
        },
        [&](const Real*, std::int32_t, Real, Real) {
            return NextOrderQuantity(c, k, orderQuantity);
        });
    return true;
}

bool EvaluateFixedP3OnSequence(EvaluationState& state, Real warmUpPeriods, Real measuredPeriods) {
    const auto periods = PrepareRun(state, warmUpPeriods, measuredPeriods);
    if (!periods) return false;
    PolicyState& s = state.policy;
    const Real meanDemand = MeanDemand(s.demand);
    const std::int32_t L = RoundedLeadTime(state.inputs.leadTime);
    // Made only when some period asks for an order: every order evaluates F, whose first fit the
    // rule makes when it is made.
    std::optional<FixedP3OrderRule> rule;
    if (periods->first + periods->second > 0) {
        rule.emplace(L, s.targetP3, s.demand, state.levers.fixedP3Shortcut);
    }
    SimulateOnSequence<ShiftingPipeline>(
        state, periods->first, periods->second, PeriodsBetweenPolls(L),
        [&](Real* pipeline, std::int32_t L) {
            for (std::int32_t j = 1; j <= L; ++j) pipeline[j] = meanDemand;
        },
        [&](const Real* pipeline, std::int32_t L, Real onHand, Real) {
            const Real order = rule->Order(
                std::span<const Real>(pipeline, static_cast<std::size_t>(L) + 1), onHand);
            return kOrderFloor > order ? Real{0} : order;
        });
    if (rule) state.exactEvaluations = state.exactEvaluations + rule->Evaluations();
    return true;
}

}  // namespace quendar
