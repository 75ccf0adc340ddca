#pragma once

namespace quendar {

// The texts the input fields hold when the window opens, and the command line's defaults: a class
// that starts the tool sees the same inputs on every machine.
struct InputTexts {
    const char* meanDemand = "100";
    const char* sdDemand = "100";
    const char* leadTime = "4";
    const char* holdingCost = "1";
    const char* penaltyCost = "19";
    const char* baseStockLevel = "717.3";
    const char* orderQuantity = "83.53";
    const char* targetP3 = "0.913";
    const char* simulationLength = "200";
    const char* simulationSpeed = "1";
};

}  // namespace quendar
