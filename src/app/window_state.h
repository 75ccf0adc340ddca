#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "experiment/experiment.h"

namespace quendar {

// Everything the window knows beyond what its controls show. Each part of the window writes its
// own fields: the experiment's, the automatic run's, the optimization's and the checks'.
struct WindowState {
    // The experiment must be initiated before it can advance: set by the window's creation, by
    // the focus leaving "Optimize parameters" or "Simulation", at the end of an automatic run and
    // while a model input's value differs from the one the experiment was initiated with (an edit
    // that leaves the value as it was is no change); cleared by "Initiate experiment".
    bool needsInitiation = true;
    std::optional<Experiment> experiment;

    bool simulationRunning = false;
    std::int64_t simulationPeriods = 0;  // periods the running automatic run covers
    std::int64_t simulationDone = 0;     // periods it has advanced so far
    int simulationPauseMs = 0;

    bool optimizationRunning = false;
    // The optimal policy is being computed.
    bool optimalRunning = false;
    // A cost grid or an out-of-sample check of the last optimization is running.
    bool checkRunning = false;
};

// Where the window's messages go.
using MessageSink = std::function<void(const QString&)>;
// Runs the work of a slot so that no exception leaves it, the error's text shown as a message: one
// would end the program from a slot. Every part of the window runs its slots through the window's.
using Guard = std::function<void(const std::function<void()>&)>;

}  // namespace quendar
