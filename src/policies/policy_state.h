#pragma once

#include <vector>

#include "common/real.h"
#include "stochastic/demand.h"

namespace quendar {

enum class PolicyKind { BaseStock = 1, OrderQuantity = 2, FixedP3 = 3 };

inline constexpr PolicyKind kPolicies[] = {PolicyKind::BaseStock, PolicyKind::OrderQuantity,
                                           PolicyKind::FixedP3};

// The lower limit of every order and of the order quantity the search may choose.
inline constexpr Real kOrderFloor = 0;

// The inputs of the model as read from their fields.
struct ModelInputs {
    Real meanDemand = 0;      // E[D]
    Real sdDemand = 0;        // s(D)
    Real leadTime = 0;        // L as entered; every use rounds it, halves to even
    Real holdingCost = 0;     // h
    Real penaltyCost = 0;     // p
    Real baseStockLevel = 0;  // S
    Real orderQuantity = 0;   // Q
    Real targetP3 = 0;        // P3
    friend bool operator==(const ModelInputs&, const ModelInputs&) = default;
};

// The design-time texts of the input fields.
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

// The state of one simulated policy.
struct PolicyState {
    DemandModel demand;  // meanDemand, sdDemand, demandCv2 and the fit
    DemandStreams streams;
    Real targetP3 = 0;
    Real onHand = 0;
    Real inventoryPosition = 0;
    std::vector<Real> pipeline;  // entries 1 .. L; entry j arrives at the start of the j-th coming period
    Real lastDemand = 0;         // the demand drawn last
    Real period = 0;
    Real costSum = 0;
    Real inventorySum = 0;
    Real lostSum = 0;
    Real stockoutCount = 0;
    Real demandSum = 0;
    Real orderSum = 0;
    Real orderSumSq = 0;
    Real orderCount = 0;
    Real intervalSum = 0;
    Real intervalSumSq = 0;
    Real intervalCount = 0;
    friend bool operator==(const PolicyState&, const PolicyState&) = default;
};

}  // namespace quendar
