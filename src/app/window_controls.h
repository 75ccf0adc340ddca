#pragma once

#include <QCoreApplication>
#include <memory>

#include "app/window_inputs.h"
#include "model/policy_kind.h"

class QLabel;
class QMainWindow;
class QProgressBar;
class QPushButton;
class QWidget;

namespace quendar {

class PolicyPanel;
class PolicyTable;

// The window's controls as designed, in the manner of a Qt Designer form: setupUi builds into the
// window the model inputs, the policy table and the buttons with the automatic run's length and
// speed above a panel per policy, all in a scroll area, and the status line with the
// optimization's busy indicator and "Cancel optimization". Their object names ("Edit1", "Button1",
// "StaticText16") name them for the tests and scripts.
class WindowControls {
    Q_DECLARE_TR_FUNCTIONS(WindowControls)

  public:
    void setupUi(QMainWindow* window);

    std::unique_ptr<WindowInputs> inputs;
    PolicyTable* policyTable = nullptr;
    QLabel* optimalLine = nullptr;  // below the policy table: the optimal cost and the gaps to it
    PerPolicy<PolicyPanel*> panels{};

    QPushButton* optimizeButton = nullptr;    // Button1
    QPushButton* simulationButton = nullptr;  // Button2
    QPushButton* nextButton = nullptr;        // Button3
    QPushButton* initiateButton = nullptr;    // Button4
    QPushButton* stopButton = nullptr;        // BitBtn2
    QLabel* experimentState = nullptr;        // below the buttons: where the experiment stands

    QLabel* statusText = nullptr;
    QProgressBar* busyIndicator = nullptr;
    QPushButton* cancelButton = nullptr;  // "Cancel optimization"

  private:
    QWidget* buildButtons(const QWidget* window);
    void buildStatusBar(QMainWindow* window);
};

}  // namespace quendar
