#pragma once

#include "common/real.h"
#include "model/inputs.h"

namespace quendar::fixtures {

// The inputs the window opens with and the command line's defaults: E[D] 100, s(D) 100, L 4,
// h 1, p 19, S 717.3, Q 83.53, P3 0.913.
inline ModelInputs DesignTimeInputs() {
    ModelInputs inputs;
    inputs.meanDemand = 100;
    inputs.sdDemand = 100;
    inputs.leadTime = 4;
    inputs.holdingCost = 1;
    inputs.penaltyCost = 19;
    inputs.baseStockLevel = 717.3L;
    inputs.orderQuantity = 83.53L;
    inputs.targetP3 = 0.913L;
    return inputs;
}

// The design-time inputs with another s(D), L and p; E[D] 100, h 1 and the policy parameters
// stay. The optimization and its evaluation runs read E[D], s(D), L, h and p only.
inline ModelInputs DesignTimeInputsWith(Real sdDemand, Real leadTime, Real penaltyCost = 19) {
    ModelInputs inputs = DesignTimeInputs();
    inputs.sdDemand = sdDemand;
    inputs.leadTime = leadTime;
    inputs.penaltyCost = penaltyCost;
    return inputs;
}

}  // namespace quendar::fixtures
