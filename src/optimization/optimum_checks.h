#pragma once

#include <functional>
#include <optional>
#include <string>

#include "model/inputs.h"
#include "optimization/cost_grid.h"
#include "optimization/optimizer.h"
#include "optimization/replications.h"

namespace quendar {

// The optimization and the checks of its optima a user asks for with it, run as every front end
// runs them: the searches, then, once every optimum is in and no fault ended the searches, the
// cost grids and, when they did not end with a fault, the out-of-sample check.

// The checks asked for: the grids' intervals (ValidateGridIntervals) and the replications
// (ValidateReplications).
struct OptimumChecks {
    std::optional<int> gridIntervals;
    std::optional<int> replications;
};

struct OptimumChecksCallbacks {
    // The optimization's; its stop flag ends the checks too.
    OptimizationCallbacks optimization;
    // The progress of each check: evaluation runs of the grids, replications of the check.
    std::function<void(int done, int total)> onGridProgress;
    std::function<void(int done, int total)> onReplicationProgress;
    // Each piece of work as it ends, before the next starts (cancelled ones included).
    std::function<void(const OptimizationOutcome&)> onOptimization;
    std::function<void(const CostGridOutcome&)> onGrid;
    std::function<void(const ReplicationOutcome&)> onReplications;
};

struct OptimizationWithChecks {
    OptimizationOutcome optimization;
    std::optional<CostGridOutcome> grid;             // when it ran
    std::optional<ReplicationOutcome> replications;  // when it ran
    // The stop flag ended the optimization (optimization.cancelled) or, named here, a check:
    // "cost grid" or "out-of-sample check".
    const char* stoppedCheck = nullptr;
    // The fault that ended the optimization or a check, if one did.
    std::optional<std::string> fault;

    bool Stopped() const { return optimization.cancelled || stoppedCheck; }
};

// For validated inputs and checks.
OptimizationWithChecks RunOptimizationWithChecks(const ModelInputs& inputs,
                                                 const OptimumChecks& checks,
                                                 const OptimumChecksCallbacks& callbacks = {});

}  // namespace quendar
