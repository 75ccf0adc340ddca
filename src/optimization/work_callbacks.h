#pragma once

#include <functional>

namespace quendar {

// How a piece of work made of many evaluation runs, after an optimization, reports and stops.
struct WorkCallbacks {
    // Called, from the calling thread only, when another part of the work is done: `done` of
    // `total` parts (evaluation runs or replications).
    std::function<void(int done, int total)> onProgress;
    // Polled between evaluation runs; true ends the work without results.
    std::function<bool()> cancelled;
};

}  // namespace quendar
