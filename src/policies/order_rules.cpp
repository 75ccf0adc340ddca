#include "policies/order_rules.h"

#include "stochastic/erlang.h"

namespace quendar {

Real FixedP3Order(std::span<const Real> pipeline, std::int32_t L, Real targetP3, Real onHand,
                  Real meanDemand, Real sdDemand) {
    const auto suffices = [&](Real x) {
        return targetP3 < NoStockoutProbability(pipeline, L, onHand, meanDemand, sdDemand, x);
    };
    if (suffices(0)) return 0;
    Real hi = meanDemand;
    Real lo;
    if (suffices(hi)) {
        lo = 0;
    } else {
        for (int doublings = 0; doublings < kMaxP3Doublings; ++doublings) {
            hi = 2 * hi;
            if (suffices(hi)) break;
        }
        lo = hi / 2;
    }
    const Real relativeTolerance = 0.00001L;
    const Real absoluteTolerance = 0.001L;
    while ((hi - lo) > relativeTolerance * lo && (hi - lo) > absoluteTolerance) {
        const Real mid = (lo + hi) / 2;
        if (suffices(mid)) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return (lo + hi) / 2;
}

Real DecideOrder(PolicyKind kind, const PolicyState& state, const ModelInputs& inputs,
                 std::int32_t L) {
    switch (kind) {
        case PolicyKind::BaseStock:
            return BaseStockOrder(inputs.baseStockLevel, state.inventoryPosition);
        case PolicyKind::OrderQuantity:
            return inputs.orderQuantity;
        case PolicyKind::FixedP3:
            return FixedP3Order(state.pipeline, L, state.targetP3, state.onHand,
                                state.demand.meanDemand, state.demand.sdDemand);
    }
    return 0;
}

}  // namespace quendar
