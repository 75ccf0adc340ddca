#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "model/inputs.h"
#include "optimization/optimizer.h"

class QObject;

namespace quendar {

using Optimizer =
    std::function<OptimizationOutcome(const ModelInputs&, const OptimizationCallbacks&)>;

// One optimization on a thread of its own. The optimizer's reports are handed to the thread of
// `context` through its event queue, so the handlers run there and may touch the window. `context`
// must outlive the task; reports still queued when it is destroyed are dropped with it.
class OptimizationTask {
  public:
    struct Handlers {
        std::function<void(const PolicyResult&)> onResult;
        std::function<void(const OptimizationProgress&)> onProgress;
        std::function<void(const OptimizationOutcome&)> onFinished;  // always the last report
    };

    OptimizationTask(QObject* context, Optimizer optimizer, const ModelInputs& inputs,
                     Handlers handlers);
    // Cancels and waits for the thread, so nothing outlives the task.
    ~OptimizationTask();

    OptimizationTask(const OptimizationTask&) = delete;
    OptimizationTask& operator=(const OptimizationTask&) = delete;

    // The optimizer sees it at its next poll: between evaluation runs and, through the stop flag
    // of its callbacks, within a run too, so that even a long run ends at once.
    void cancel() { cancelRequested.store(true); }

  private:
    void run(Optimizer optimizer, ModelInputs inputs);

    QObject* context;
    Handlers handlers;
    std::atomic<bool> cancelRequested{false};
    std::thread worker;
};

}  // namespace quendar
