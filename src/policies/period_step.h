#pragma once

#include <algorithm>
#include <cstdint>

#include "common/real.h"

namespace quendar {

// One period of one policy, as the experiment and every evaluation run make it: the oldest
// outstanding order arrives, the others move one place on, the policy's order takes the last
// place, the period's demand is drawn, and demand beyond the stock is lost. Costs and statistics
// are the caller's.
struct PeriodFlows {
    Real arrived = 0;  // the order received at the start of the period
    Real order = 0;    // the order placed in the period
    Real positionAfterOrder = 0;
    Real demand = 0;
    Real lost = 0;  // demand beyond the stock, 0 when the stock sufficed
};

// Outstanding orders in slots 1 .. L of `slots`, slot 1 arriving next, every slot moved one place
// on each period: the order rule may read slots 1 .. L - 1 after the move.
struct ShiftingPipeline {
    Real* slots;
    std::int32_t L;

    Real Receive() {
        const Real arrived = slots[1];
        for (std::int32_t j = 1; j <= L - 1; ++j) slots[j] = slots[j + 1];
        return arrived;
    }
    void Place(Real order) { slots[L] = order; }
};

// The same orders for rules that do not read them: slots 1 .. L kept as a ring that turns by one
// slot a period instead of moving L - 1 orders; Unwind puts them back in order.
struct RingPipeline {
    Real* slots;
    std::int32_t L;
    std::int32_t first = 1;  // the ring's slot 1
    Real* current = nullptr;

    Real Receive() {
        current = slots + first;
        first = first == L ? 1 : first + 1;
        return *current;
    }
    void Place(Real order) { *current = order; }
    void Unwind() { std::rotate(slots + 1, slots + first, slots + L + 1); }
};

// placeOrder() sees onHand after the receipt and position before the order; drawDemand() gives
// the period's demand.
template <class Pipeline, class PlaceOrder, class DrawDemand>
inline PeriodFlows StepPeriod(Pipeline& pipeline, Real& onHand, Real& position,
                              PlaceOrder&& placeOrder, DrawDemand&& drawDemand) {
    PeriodFlows flows;
    flows.arrived = pipeline.Receive();
    onHand = onHand + flows.arrived;
    flows.order = placeOrder();
    pipeline.Place(flows.order);
    position = position + flows.order;
    flows.positionAfterOrder = position;
    flows.demand = drawDemand();
    onHand = onHand - flows.demand;
    if (onHand < 0) {
        flows.lost = -onHand;
        position = (position - onHand) - flows.demand;
        onHand = 0;
    } else {
        position = position - flows.demand;
    }
    return flows;
}

}  // namespace quendar
