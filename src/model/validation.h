#pragma once

#include <optional>
#include <string>

#include "common/real.h"
#include "model/inputs.h"
#include "policies/policy_state.h"

namespace quendar {

// Each check returns one message that names the field and the rule it breaks, or nothing when the
// inputs can be used. Nothing is changed by a refused input.

// E[D] > 0; s(D) >= 0 and, when positive, large enough that the phase count trunc(1 / a) of the
// demand fit fits a 32-bit integer; L rounds to 1 .. 1200; every value finite.
std::optional<std::string> ValidateDemandAndLeadTime(const ModelInputs& inputs);

// The experiment's inputs: the demand and lead-time rules, h and p finite, S and Q finite, P3 below
// 1 (no order can reach a target of 1 or more).
std::optional<std::string> ValidateExperimentInputs(const ModelInputs& inputs);

// The automatic run's pace: a positive, finite speed.
std::optional<std::string> ValidateSimulationSpeed(Real simulationSpeed);

// The optimization's inputs: the demand and lead-time rules, h > 0 and p >= 0.
std::optional<std::string> ValidateOptimizationInputs(const ModelInputs& inputs);

}  // namespace quendar
