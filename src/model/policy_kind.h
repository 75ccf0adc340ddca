#pragma once

#include <array>
#include <cstddef>

#include "model/input_fields.h"

namespace quendar {

// The replenishment policies, numbered as their rows and panels are.
enum class PolicyKind { BaseStock = 1, OrderQuantity = 2, FixedP3 = 3 };

// What a policy's parameter is: an amount of stock (S, Q), which the optimization searches by
// cost, or a probability the policy aims at (the P3 target), which it searches by the stock-out
// interval ratio.
enum class ParameterKind { Quantity, Probability };

// Everything the system says of one policy, written once: the front ends, the outputs and the
// comparisons loop over this table, so that a new policy is a row here, its order rule and its
// search.
struct PolicyInfo {
    PolicyKind kind;
    const char* name;           // in the policy table and the outputs: "BS"
    const char* title;          // of its panel: "Base Stock policy"
    const char* tableTitle;     // of its row in the policy table: "Base stock policy"
    const char* parameterName;  // in texts: "S"
    InputField parameterField;  // where a user gives the parameter
    ParameterKind parameterKind;
    // Whether its orders can differ from period to period: FOQ orders Q every time, and its order
    // volatility is 0 by definition.
    bool ordersVary;
};

inline constexpr PolicyInfo kPolicyTable[] = {
    {PolicyKind::BaseStock, "BS", "Base Stock policy", "Base stock policy", "S",
     InputField::BaseStockLevel, ParameterKind::Quantity, true},
    {PolicyKind::OrderQuantity, "FOQ", "Fixed Order Quantity policy", "Fixed order quantity policy",
     "Q", InputField::OrderQuantity, ParameterKind::Quantity, false},
    {PolicyKind::FixedP3, "FP3", "Fixed P3 policy", "Fixed P3 policy", "P3 target",
     InputField::TargetP3, ParameterKind::Probability, true},
};

inline constexpr std::size_t kPolicyCount = std::size(kPolicyTable);

// Every policy, in the order of the table, which is the order of their rows, panels and searches.
inline constexpr std::array<PolicyKind, kPolicyCount> kPolicies = [] {
    std::array<PolicyKind, kPolicyCount> kinds{};
    for (std::size_t i = 0; i < kPolicyCount; ++i) kinds[i] = kPolicyTable[i].kind;
    return kinds;
}();

// The place of a policy in an array that holds one entry per policy, in the order of kPolicies.
constexpr std::size_t PolicyIndex(PolicyKind kind) { return static_cast<std::size_t>(kind) - 1; }

static_assert([] {
    for (std::size_t i = 0; i < kPolicyCount; ++i)
        if (PolicyIndex(kPolicyTable[i].kind) != i) return false;
    return true;
}());

constexpr const PolicyInfo& Policy(PolicyKind kind) { return kPolicyTable[PolicyIndex(kind)]; }

// The short name of the policy table and of the command line's output: "BS", "FOQ", "FP3".
constexpr const char* PolicyName(PolicyKind kind) { return Policy(kind).name; }

// The name texts give the policy's parameter: "S", "Q", "P3 target".
constexpr const char* ParameterName(PolicyKind kind) { return Policy(kind).parameterName; }

// The title of the policy's panel.
constexpr const char* PolicyTitle(PolicyKind kind) { return Policy(kind).title; }

constexpr bool SearchedByCost(PolicyKind kind) {
    return Policy(kind).parameterKind == ParameterKind::Quantity;
}

// One entry per policy, in the order of kPolicies.
template <class T>
using PerPolicy = std::array<T, kPolicyCount>;

}  // namespace quendar
