#pragma once

#include <cstdint>

#include "common/real.h"

namespace quendar {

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

inline constexpr std::int32_t kMaxLeadTime = 1200;

// The lead time as every use takes it: rounded to the nearest integer, halves to even. Requires a
// validated input.
std::int32_t RoundedLeadTime(Real leadTime);

// The lower limit of every order and of the order quantity the search may choose.
inline constexpr Real kOrderFloor = 0;

}  // namespace quendar
