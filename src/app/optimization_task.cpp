/*
 * Runs the optimizer on a worker thread and posts each result, each progress report and the final
 * outcome as queued calls on the context object. The worker and its owner share one atomic cancel
 * flag, which the destructor sets before it joins the thread.
 */
#include "app/optimization_task.h"

#include <QMetaObject>
#include <QObject>
#include <exception>
#include <utility>

#include "model/inputs.h"

namespace quendar {

OptimizationTask::OptimizationTask(QObject* context, Optimizer optimizer, const ModelInputs& inputs,
                                   Handlers handlers)
    : context(context), handlers(std::move(handlers)) {
    worker = std::thread(&OptimizationTask::run, this, std::move(optimizer), inputs);
}

OptimizationTask::~OptimizationTask() {
    cancel();
    if (worker.joinable()) worker.join();
}

void OptimizationTask::run(Optimizer optimizer, ModelInputs inputs) {
    // Handler and value travel as copies, so a queued call refers to nothing in the task.
    auto post = [target = context](auto handler, auto value) {
        if (!handler) return;
        QMetaObject::invokeMethod(
            target, [handler = std::move(handler), value = std::move(value)] { handler(value); },
            Qt::QueuedConnection);
    };

    OptimizationCallbacks callbacks;
    callbacks.onResult = [&](const PolicyResult& result) { post(handlers.onResult, result); };
    callbacks.onProgress = [&](const OptimizationProgress& progress) {
        post(handlers.onProgress, progress);
    };
    callbacks.cancelled = [this] { return cancelRequested.load(); };
    callbacks.stop = &cancelRequested;

    OptimizationOutcome outcome;
    // An exception leaving a thread's function would terminate the program; as fault text it still
    // reaches onFinished.
    try {
        outcome = optimizer(inputs, callbacks);
    } catch (const std::exception& error) {
        outcome.fault = std::string("The optimization failed: ") + error.what();
    } catch (...) {
        outcome.fault = "The optimization failed.";
    }
    post(handlers.onFinished, std::move(outcome));
}

}  // namespace quendar
