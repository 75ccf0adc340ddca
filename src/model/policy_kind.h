#pragma once

#include <cstddef>

namespace quendar {

// The three replenishment policies, numbered as their rows and panels are.
enum class PolicyKind { BaseStock = 1, OrderQuantity = 2, FixedP3 = 3 };

inline constexpr PolicyKind kPolicies[] = {PolicyKind::BaseStock, PolicyKind::OrderQuantity,
                                           PolicyKind::FixedP3};

// The place of a policy in an array that holds one entry per policy, in the order of kPolicies.
constexpr std::size_t PolicyIndex(PolicyKind kind) { return static_cast<std::size_t>(kind) - 1; }

// The short name of the policy table and of the command line's output: "BS", "FOQ", "FP3".
constexpr const char* PolicyName(PolicyKind kind) {
    switch (kind) {
        case PolicyKind::BaseStock:
            return "BS";
        case PolicyKind::OrderQuantity:
            return "FOQ";
        case PolicyKind::FixedP3:
            return "FP3";
    }
    return "";
}

// The name texts give the policy's parameter: "S", "Q", "P3 target".
constexpr const char* ParameterName(PolicyKind kind) {
    switch (kind) {
        case PolicyKind::BaseStock:
            return "S";
        case PolicyKind::OrderQuantity:
            return "Q";
        case PolicyKind::FixedP3:
            return "P3 target";
    }
    return "";
}

// The title of the policy's panel.
constexpr const char* PolicyTitle(PolicyKind kind) {
    switch (kind) {
        case PolicyKind::BaseStock:
            return "Base Stock policy";
        case PolicyKind::OrderQuantity:
            return "Fixed Order Quantity policy";
        case PolicyKind::FixedP3:
            return "Fixed P3 policy";
    }
    return "";
}

}  // namespace quendar
