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
    if (!result.note.empty())
        status->setText(tr("%1 policy: %2").arg(NameOf(result.kind), FromStd(result.note)));
}

void OptimizationControl::showProgress(const OptimizationProgress& progress) {
    // The searches run in the order of the policies: the one running tells how many remain.
    status->setText(tr("Optimizing the %1 policy (%2 of %3): evaluation run %4")
                        .arg(NameOf(progress.policy))
                        .arg(PolicyIndex(progress.policy) + 1)
                        .arg(kPolicyCount)
                        .arg(progress.evaluationRuns));
}

void OptimizationControl::finish(const OptimizationOutcome& outcome) {
    const std::unique_ptr<OptimizationTask> finished = std::move(task);
    ++taskId;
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
    status->setText(tr("Cancelling the optimization ..."));
}

void OptimizationControl::abandon() {
    if (!task) return;
    task.reset();
    ++taskId;
    state.optimizationRunning = false;
}

}  // namespace quendar
