#pragma once

#include <atomic>
#include <functional>

namespace quendar {

// How a piece of work made of many evaluation runs, after an optimization, reports and stops.
struct WorkCallbacks {
    // Called, from the calling thread only, when another part of the work is done: `done` of
    // `total` parts (evaluation runs or replications).
    std::function<void(int done, int total)> onProgress;
    // Polled between evaluation runs; true ends the work without results.
    std::function<bool()> cancelled;
    // A flag that may be set from any thread, or a signal handler, to the same end: polled
    // between evaluation runs and within them (EvaluationState::stop), so that it ends even a
    // long run at once.
    const std::atomic<bool>* stop = nullptr;
};

}  // namespace quendar
