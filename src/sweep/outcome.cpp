#include "sweep/outcome.h"

#include <chrono>
#include <cmath>

#include "model/validation.h"

namespace quendar {

ScenarioOutcome RunScenario(const SweepScenario& scenario, const std::atomic<bool>* stop) {
    const auto start = std::chrono::steady_clock::now();
    ScenarioOutcome outcome;
    if (scenario.kind == SweepKind::Experiment) {
        const Real periods = scenario.periods;
        if (!(periods >= 1 && periods <= kMaxExperimentPeriods && periods == std::trunc(periods))) {
            outcome.refusal = "The periods must be a whole number from 1 to 10000000.";
        } else {
            outcome.refusal = ValidateExperimentInputs(scenario.inputs);
        }
        if (!outcome.refusal) {
            outcome.experiment =
                RunExperimentPeriods(scenario.inputs, static_cast<std::int64_t>(periods), stop);
        }
    } else {
        outcome.refusal = ValidateOptimizationInputs(scenario.inputs);
        if (!outcome.refusal) {
            OptimizationCallbacks callbacks;
            callbacks.stop = stop;
            OptimizationLevers levers;
            levers.twoThreads = false;
            outcome.optimization = RunOptimization(scenario.inputs, callbacks, levers);
        }
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

bool Stopped(const ScenarioOutcome& outcome) {
    return outcome.optimization.cancelled || (outcome.experiment && outcome.experiment->stopped);
}

}  // namespace quendar
