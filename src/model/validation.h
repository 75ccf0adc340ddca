#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/real.h"
#include "model/input_fields.h"
#include "model/inputs.h"
#include "policies/policy_state.h"

namespace quendar {

// Each check returns one message that names the field and the rule it breaks, or nothing when the
// inputs can be used. Nothing is changed by a refused input. The Refuse... forms also say which
// field the message is about, so that a front end can point at it.
struct InputRefusal {
    InputField field;
    std::string message;
};

// A field's text that is not wholly a number (see ReadWholeNumber): the message names the field and
// quotes the text.
std::optional<InputRefusal> RefuseFieldText(InputField field, std::string_view text);

// E[D] > 0; s(D) >= 0 and, when positive, large enough that the phase count trunc(1 / a) of the
// demand fit fits a 32-bit integer; L rounds to 1 .. 1200; every value finite.
std::optional<std::string> ValidateDemandAndLeadTime(const ModelInputs& inputs);

// The experiment's inputs: the demand and lead-time rules, the cost rules (h >= 0, p >= 0), S and
// Q finite and not negative, P3 from 0 to below 1 (no order can reach a target of 1 or more).
std::optional<InputRefusal> RefuseExperimentInputs(const ModelInputs& inputs);
std::optional<std::string> ValidateExperimentInputs(const ModelInputs& inputs);

// The automatic run's pace: a positive, finite speed.
std::optional<InputRefusal> RefuseSimulationSpeed(Real simulationSpeed);
std::optional<std::string> ValidateSimulationSpeed(Real simulationSpeed);

// The optimization's inputs: the demand and lead-time rules, the cost rules and h > 0.
std::optional<InputRefusal> RefuseOptimizationInputs(const ModelInputs& inputs);
std::optional<std::string> ValidateOptimizationInputs(const ModelInputs& inputs);

// The extra work a user may ask for after an optimization gives a count. Each check returns one
// message that names the count and its rule, or nothing.

// A count's text that is not wholly a number (see ReadWholeNumber): the message names the count
// ("Replications", "Grid intervals") and quotes the text.
std::optional<std::string> RefuseCountText(std::string_view name, std::string_view text);

// The replications of the out-of-sample check (optimization/replications.h) for inputs that
// ValidateOptimizationInputs accepts: a whole number from 2 to 1000, and no more than the random
// generator's cycle holds beside the optimization's own streams for the inputs' demand, so that no
// two streams share a draw (stochastic/replication_streams.h).
std::optional<std::string> ValidateReplications(const ModelInputs& inputs, Real replications);

// The intervals of the cost grid (optimization/cost_grid.h): a whole number from 2 to 1000.
std::optional<std::string> ValidateGridIntervals(Real intervals);

}  // namespace quendar
