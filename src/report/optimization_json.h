#pragma once

#include <optional>
#include <span>
#include <string>

#include "common/json_writer.h"
#include "model/input_fields.h"
#include "model/inputs.h"
#include "optimization/cost_grid.h"
#include "optimization/optimizer.h"
#include "optimization/optimum_checks.h"
#include "optimization/replications.h"
#include "optimization/run_statistics.h"

namespace quendar {

// The optimization's results as JSON, one schema wherever they appear: `optimize --json`, the
// sweep's JSON Lines rows and the window's export. Figures with 21 significant digits, statistics
// with ten.

// The inputs of the given fields by their keys: {"mean": 100, "sd": 100, ...}.
json::Members InputsJson(const ModelInputs& inputs, std::span<const InputField> fields);

// One policy's result: every figure, the policy table's texts, the evaluation runs, the note, the
// figures' precision and, withSearch, every point its search evaluated.
std::string PolicyResultJson(const PolicyResult& result, bool withSearch);

// A confidence interval with its batches, or null.
std::string IntervalJson(const std::optional<ConfidenceInterval>& interval);

// The members of `optimize --json` after the inputs: each result under its policy's name and the
// comparisons.
json::Members OptimizationMembers(const OptimizationOutcome& outcome);

// The cost grids and the out-of-sample check, each the value of a member ("grid",
// "replications").
std::string CostGridJson(const CostGridOutcome& outcome);
std::string ReplicationsJson(const ReplicationOutcome& outcome);

// The whole document of `optimize --json`: the inputs, the demand's distribution unless it is the
// two-moment fit, the results, the comparisons, then `more` (the grid, the replications, a
// fault).
std::string OptimizationDocument(const ModelInputs& inputs, const OptimizationOutcome& outcome,
                                 const json::Members& more = {});

// The same for an optimization with the checks of its optima: after the comparisons the grids
// ("grid") and the out-of-sample check ("replications") that ran without a fault, and the fault
// that ended a check.
std::string OptimizationDocument(const ModelInputs& inputs, const OptimizationWithChecks& run);

}  // namespace quendar
