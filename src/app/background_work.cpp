#include "app/background_work.h"

#include <QMetaObject>
#include <QObject>
#include <exception>
#include <string>
#include <utility>

namespace quendar {

BackgroundWork::BackgroundWork(QObject* context, Job job,
                               std::function<void(int done, int total)> onProgress,
                               std::function<void(const std::string&)> onFailure)
    : context(context), onProgress(std::move(onProgress)) {
    worker = std::thread([this, job = std::move(job), onFailure = std::move(onFailure)] {
        WorkCallbacks callbacks;
        callbacks.onProgress = [this](int done, int total) {
            if (!this->onProgress) return;
            QMetaObject::invokeMethod(
                this->context, [handler = this->onProgress, done, total] { handler(done, total); },
                Qt::QueuedConnection);
        };
        callbacks.cancelled = [this] { return cancelRequested.load(); };
        // Heard within a run too, so that Cancel ends even a long run at once.
        callbacks.stop = &cancelRequested;
        std::function<void()> finish;
        try {
            finish = job(callbacks);
        } catch (const std::exception& error) {
            finish = [onFailure, message = std::string(error.what())] { onFailure(message); };
        } catch (...) {
            finish = [onFailure] { onFailure("The work failed."); };
        }
        if (finish)
            QMetaObject::invokeMethod(this->context, std::move(finish), Qt::QueuedConnection);
    });
}

BackgroundWork::~BackgroundWork() {
    cancel();
    if (worker.joinable()) worker.join();
}

}  // namespace quendar
