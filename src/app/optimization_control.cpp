#include "app/optimization_control.h"

#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <algorithm>
#include <utility>

#include "app/controls.h"
#include "app/policy_table.h"

namespace quendar {

OptimizationControl::OptimizationControl(QMainWindow* window, WindowState& state,
                                         PolicyTable* table, QLabel* status,
                                         QProgressBar* busyIndicator, QPushButton* cancelButton,
                                         Hooks hooks)
    : window(window),
      state(state),
      table(table),
      status(status),
      busyIndicator(busyIndicator),
      cancelButton(cancelButton),
      hooks(std::move(hooks)),
      optimizer([](const ModelInputs& inputs, const OptimizationCallbacks& callbacks) {
          return RunOptimization(inputs, callbacks);
      }) {
    connect(&clock, &QTimer::timeout, this,
            [this] { this->hooks.guard([this] { showLastProgress(); }); });
    connect(cancelButton, &QPushButton::clicked, this,
            [this] { this->hooks.guard([this] { cancel(); }); });
}

OptimizationControl::~OptimizationControl() { task.reset(); }

void OptimizationControl::setOptimizer(Optimizer newOptimizer) {
    optimizer = std::move(newOptimizer);
}

void OptimizationControl::start(const ModelInputs& inputs) {
    runningInputs = inputs;
    hooks.started();
    state.optimizationRunning = true;
    busyIndicator->show();
    cancelButton->setEnabled(true);
    cancelButton->show();
    hooks.setControlsEnabled(false);
    for (PolicyKind kind : kPolicies)
        staleBeforeOptimization[PolicyIndex(kind)] = table->isStale(kind);
    table->markAllStale();
    status->setText(tr("Optimizing the BS policy ..."));
    elapsed.start();
    progress.reset();
    clock.start(1000);

    const int id = ++taskId;
    OptimizationTask::Handlers handlers;
    handlers.onResult = [this, id](const PolicyResult& result) {
        if (id == taskId) hooks.guard([&] { showResult(result); });
    };
    handlers.onProgress = [this, id](const OptimizationProgress& progress) {
        if (id == taskId) hooks.guard([&] { showProgress(progress); });
    };
    handlers.onFinished = [this, id](const OptimizationOutcome& outcome) {
        if (id == taskId) hooks.guard([&] { finish(outcome); });
    };
    task = std::make_unique<OptimizationTask>(this, optimizer, inputs, handlers);
}

void OptimizationControl::showResult(const PolicyResult& result) {
    // The parameter fields are model inputs: a new text there marks the experiment as needing
    // initiation through their change events, the same text does not.
    table->showResult(result);
    if (!result.note.empty()) {
        progress.reset();  // the note stays until the next run
        status->setText(tr("%1 policy: %2").arg(NameOf(result.kind), FromStd(result.note)));
    }
}

void OptimizationControl::showProgress(const OptimizationProgress& reported) {
    progress = reported;
    showLastProgress();
}

void OptimizationControl::showLastProgress() {
    if (!progress || !running()) return;
    const qint64 seconds = elapsed.elapsed() / 1000;
    const QString time = seconds < 60 ? tr("%1 s").arg(seconds)
                                      : tr("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    // The searches run in the order of the policies: the one running tells how many remain, and
    // the FP3 policy's final run is the last step of all.
    const QString policy = tr("Optimizing the %1 policy (%2 of %3)")
                               .arg(NameOf(progress->policy))
                               .arg(PolicyIndex(progress->policy) + 1)
                               .arg(kPolicyCount);
    status->setText(progress->finalRun
                        ? tr("%1: its final run, the last step (%2 so far)").arg(policy, time)
                        : tr("%1: evaluation run %2 (%3 so far)")
                              .arg(policy)
                              .arg(progress->evaluationRuns)
                              .arg(time));
}

void OptimizationControl::finish(const OptimizationOutcome& outcome) {
    const std::unique_ptr<OptimizationTask> finished = std::move(task);
    ++taskId;
    clock.stop();
    progress.reset();
    for (const PolicyResult& result : outcome.results) showResult(result);
    // A row the optimization did not renew keeps its figures as they were before it.
    for (PolicyKind kind : kPolicies) {
        const bool renewed = std::any_of(outcome.results.begin(), outcome.results.end(),
                                         [kind](const PolicyResult& r) { return r.kind == kind; });
        if (!renewed && !staleBeforeOptimization[PolicyIndex(kind)]) table->markCurrent(kind);
    }
    state.optimizationRunning = false;
    if (!outcome.results.empty()) lastOptimization = OptimizationRecord{runningInputs, outcome};
    if (!outcome.fault && !outcome.cancelled && outcome.results.size() == kPolicyCount)
        hooks.searchFinished(runningInputs, outcome.results);
    // The controls first: hiding the focused "Cancel optimization" would pass the focus on.
    hooks.setControlsEnabled(true);
    busyIndicator->hide();
    cancelButton->hide();
    status->setText(summary(outcome));
    if (outcome.fault) hooks.message(FromStd(*outcome.fault));
}

// How the optimization ended, with the notes of its results.
QString OptimizationControl::summary(const OptimizationOutcome& outcome) const {
    QStringList notes;
    for (const PolicyResult& result : outcome.results)
        if (!result.note.empty())
            notes << tr("%1 policy: %2").arg(NameOf(result.kind), FromStd(result.note));
    QString text = outcome.fault       ? tr("Optimization ended by a fault.")
                   : outcome.cancelled ? tr("Optimization cancelled.")
                                       : tr("Optimization finished.");
    if (!notes.isEmpty()) text += QLatin1Char(' ') + notes.join(QStringLiteral("; "));
    return text;
}

void OptimizationControl::cancel() {
    if (!task) return;
    task->cancel();
    // Disabled, the button would pass the focus on along the tab order, as far as "Stop".
    if (cancelButton->hasFocus()) window->centralWidget()->setFocus(Qt::OtherFocusReason);
    cancelButton->setEnabled(false);
    progress.reset();
    status->setText(tr("Cancelling the optimization ..."));
}

void OptimizationControl::abandon() {
    if (!task) return;
    task.reset();
    ++taskId;
    clock.stop();
    progress.reset();
    state.optimizationRunning = false;
}

}  // namespace quendar
