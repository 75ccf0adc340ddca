/*
 * Runs the experiment one period per shot of a single-shot timer, with the run's progress kept in
 * the shared window state. start arms the timer; step advances a period and either arms it again
 * or calls end, which restores the button and the controls.
 */
#include "app/simulation_run.h"

#include <QLabel>
#include <QPushButton>
#include <cstdint>
#include <limits>
#include <utility>

#include "experiment/experiment.h"

namespace quendar {

SimulationRun::SimulationRun(WindowState& state, QPushButton* button, QLabel* status, Hooks hooks)
    : state(state), button(button), status(status), hooks(std::move(hooks)) {
    timer.setSingleShot(true);
    // Plain `hooks` would name the constructor's parameter, already moved from, and not the
    // member.
    connect(&timer, &QTimer::timeout, this, [this] { this->hooks.guard([this] { step(); }); });
}

void SimulationRun::start(Real length, Real speed) {
    state.simulationRunning = true;
    state.simulationPeriods = RunPeriods(length, std::numeric_limits<std::int32_t>::max());
    state.simulationDone = 0;
    state.simulationPauseMs = static_cast<int>(PauseMilliseconds(speed));
    button->setText(RunningCaption());
    button->setAccessibleName(tr("Stop simulation"));
    button->setToolTip(tr("Ends the automatic simulation now"));
    hooks.setControlsEnabled(false);
    status->setText(tr("Automatic simulation: %1 periods").arg(state.simulationPeriods));
    // Every period returns to the event loop, which repaints the window before the pause.
    timer.start(0);
}

void SimulationRun::step() {
    // A step that arrives after the run has ended does nothing.
    if (!state.simulationRunning) return;
    const bool sound = hooks.advance();
    // A period ended by a fault counts too: a fault in the third of ten gives "after 3 of 10".
    ++state.simulationDone;
    status->setText(tr("Automatic simulation: period %1 of %2")
                        .arg(state.simulationDone)
                        .arg(state.simulationPeriods));
    if (!sound) {
        end(false);
    } else if (state.simulationDone >= state.simulationPeriods) {
        end(true);
    } else {
        timer.start(state.simulationPauseMs);
    }
}

void SimulationRun::end(bool finished) {
    timer.stop();
    state.simulationRunning = false;
    button->setText(tr("Simulation"));
    button->setAccessibleName(tr("Simulation"));
    button->setToolTip(tr("Automatic simulation over simulation length"));
    hooks.setControlsEnabled(true);
    status->setText(tr("Automatic simulation ended after %1 of %2 periods.")
                        .arg(state.simulationDone)
                        .arg(state.simulationPeriods));
    // Called last, when the state already says that no run is working.
    if (finished) hooks.finished();
}

}  // namespace quendar
