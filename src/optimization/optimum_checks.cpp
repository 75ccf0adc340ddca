#include "optimization/optimum_checks.h"

namespace quendar {

OptimizationWithChecks RunOptimizationWithChecks(const ModelInputs& inputs,
                                                 const OptimumChecks& checks,
                                                 const OptimumChecksCallbacks& callbacks) {
    OptimizationWithChecks run;
    run.optimization = RunOptimization(inputs, callbacks.optimization);
    if (callbacks.onOptimization) callbacks.onOptimization(run.optimization);
    if (run.optimization.cancelled) return run;
    run.fault = run.optimization.fault;
    const bool complete = !run.fault && run.optimization.results.size() == kPolicyCount;
    const auto work = [&](const std::function<void(int, int)>& onProgress) {
        WorkCallbacks w;
        w.stop = callbacks.optimization.stop;
        w.cancelled = callbacks.optimization.cancelled;
        w.onProgress = onProgress;
        return w;
    };
    if (complete && checks.gridIntervals) {
        run.grid = EvaluateCostGrids(inputs, run.optimization.results, *checks.gridIntervals,
                                     work(callbacks.onGridProgress));
        if (callbacks.onGrid) callbacks.onGrid(*run.grid);
        if (run.grid->cancelled) {
            run.stoppedCheck = "cost grid";
            return run;
        }
        run.fault = run.grid->fault;
    }
    if (complete && !run.fault && checks.replications) {
        run.replications = RunReplications(inputs, run.optimization.results, *checks.replications,
                                           work(callbacks.onReplicationProgress));
        if (callbacks.onReplications) callbacks.onReplications(*run.replications);
        if (run.replications->cancelled) {
            run.stoppedCheck = "out-of-sample check";
            return run;
        }
        run.fault = run.replications->fault;
    }
    return run;
}

}  // namespace quendar
