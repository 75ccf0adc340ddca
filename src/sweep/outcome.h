#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "experiment/experiment.h"
#include "optimal/optimal_run.h"
#include "optimization/optimizer.h"
#include "sweep/scenarios.h"

namespace quendar {

// What one scenario gave: the optimization's outcome or the experiment's end, or the message that
// refused its inputs.
struct ScenarioOutcome {
    OptimizationOutcome optimization;
    std::optional<FinalExperiment> experiment;
    std::optional<std::string> refusal;
    // With the optimal policy: its outcome, or why there is none (a state space too large, a
    // failure) while the optimization's results stand.
    std::optional<OptimalOutcome> optimal;
    std::optional<std::string> optimalError;
    double seconds = 0;
};

// Validates the inputs and runs the optimization on the calling thread only, or the experiment;
// `stop`, when set, ends either early (OptimizationOutcome::cancelled, FinalExperiment::stopped).
// With `optimal`, an optimization is followed by the optimal policy and the gaps, on the calling
// thread too.
ScenarioOutcome RunScenario(const SweepScenario& scenario, const std::atomic<bool>* stop = nullptr,
                            bool optimal = false);

// Whether the stop flag ended the scenario before its end, so that it has no row.
bool Stopped(const ScenarioOutcome& outcome);

}  // namespace quendar
