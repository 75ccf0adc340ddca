#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "optimization/work_callbacks.h"

class QObject;

namespace quendar {

// Work of the core after an optimization (a cost grid, an out-of-sample check) on a thread of its
// own. Its progress and the handler it returns at its end are handed to the thread of `context`
// through its event queue, so they run there and may touch the window. `context` must outlive the
// work; reports still queued when it is destroyed are dropped with it.
class BackgroundWork {
  public:
    // Runs on the work's thread with callbacks whose progress goes to onProgress on the context's
    // thread and which are cancelled by cancel(); what it returns runs on the context's thread at
    // the end, or, should the job throw, onFailure with the error's text.
    using Job = std::function<std::function<void()>(const WorkCallbacks&)>;

    BackgroundWork(QObject* context, Job job, std::function<void(int done, int total)> onProgress,
                   std::function<void(const std::string&)> onFailure);
    // Cancels and waits for the thread, so nothing outlives the work.
    ~BackgroundWork();

    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // The job sees it at its next poll, between evaluation runs.
    void cancel() { cancelRequested.store(true); }

  private:
    QObject* context;
    std::function<void(int, int)> onProgress;
    std::atomic<bool> cancelRequested{false};
    std::thread worker;
};

}  // namespace quendar
