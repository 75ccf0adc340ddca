#pragma once

#include <string>

#include "common/real.h"
#include "model/policy_kind.h"
#include "optimization/optimizer.h"

namespace quendar {

// A policy's result as the policy table shows it, in the window's fields and in the command
// line's table and rows: fixed-point texts padded to the fields' widths.
struct PolicyResultTexts {
    std::string parameter;   // width 8, 2 decimals (quantities) or width 5, 3 decimals (targets)
    std::string costs;       // width 8, 2 decimals
    std::string inventory;   // width 8, 2 decimals
    std::string p3;          // width 5, 3 decimals
    std::string volatility;  // width 6, 2 decimals
};

PolicyResultTexts ResultTexts(const PolicyResult& result);

// A policy's parameter as its field shows it.
std::string ParameterText(PolicyKind kind, Real parameter);

}  // namespace quendar
