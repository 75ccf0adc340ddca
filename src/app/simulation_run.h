#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

#include "app/window_state.h"
#include "common/real.h"

class QLabel;
class QPushButton;

namespace quendar {

// The automatic run of the experiment: a period at a time, each through the event loop, which
// repaints the window and hears the way to end the run before the pause after it. While it runs,
// "Simulation" ends it and the status line counts its periods.
class SimulationRun : public QObject {
    Q_OBJECT

  public:
    struct Hooks {
        // Advances the experiment one period and shows it; false when a fault ended the period.
        std::function<bool()> advance;
        // The window's controls disabled for the run (false) and enabled again (true).
        std::function<void(bool enabled)> setControlsEnabled;
        // The run covered its periods or was ended: the experiment needs initiation again.
        std::function<void()> finished;
        Guard guard;
    };

    SimulationRun(WindowState& state, QPushButton* button, QLabel* status, Hooks hooks);

    // The button's caption while a run works, on two lines like the first two buttons'.
    static QString RunningCaption() { return tr("Stop\nsimulation"); }

    // A run over `length` periods (rounded up, at least one) at `speed` periods per quarter second.
    void start(Real length, Real speed);
    // `finished` unless a fault ended the run, which leaves the experiment where it stopped, still
    // initiated.
    void end(bool finished);

  private:
    void step();

    WindowState& state;
    QPushButton* button;  // "Simulation", which ends the run while it works
    QLabel* status;
    Hooks hooks;
    QTimer timer;
};

}  // namespace quendar
