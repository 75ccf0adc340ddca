#include "policies/order_rules.h"

#include "model/inputs.h"
#include "model/policy_kind.h"
#include "stochastic/no_stockout.h"

namespace quendar {

Real FixedP3Order(std::span<const Real> pipeline, std::int32_t L, Real targetP3, Real onHand,
                  Real meanDemand, Real sdDemand) {
    return SearchFixedP3Bracket(
               [&](Real x) {
                   return targetP3 <
                          NoStockoutProbability(pipeline, L, onHand, meanDemand, sdDemand, x);
               },
               meanDemand)
        .Order(sdDemand);
}

Real FixedP3Order(std::span<const Real> pipeline, std::int32_t L, Real targetP3, Real onHand,
                  const DemandModel& demand) {
    return FixedP3Order(pipeline, L, targetP3, onHand, MeanDemand(demand), SdDemand(demand));
}

Real DecideOrder(PolicyKind kind, const PolicyState& state, const ModelInputs& inputs,
                 std::int32_t L) {
    switch (kind) {
        case PolicyKind::BaseStock:
            return BaseStockOrder(inputs.baseStockLevel, state.inventoryPosition);
        case PolicyKind::OrderQuantity:
            return inputs.orderQuantity;
        case PolicyKind::FixedP3:
            return FixedP3Order(state.pipeline, L, state.targetP3, state.onHand, state.demand);
    }
    return 0;
}

}  // namespace quendar
