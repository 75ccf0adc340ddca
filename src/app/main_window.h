#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/background_work.h"
#include "app/optimization_task.h"
#include "experiment/experiment.h"
#include "model/inputs.h"
#include "model/policy_kind.h"
#include "model/scenario.h"
#include "model/validation.h"
#include "optimization/cost_grid.h"

class QLabel;
class QMenu;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QDialog;

namespace quendar {

class PolicyPanel;
class PolicyTable;
class ReplicationsDialog;
class SearchView;

// Everything the window knows beyond what its controls show.
struct WindowState {
    // The experiment must be initiated before it can advance: set by the window's creation, by
    // edits of the model inputs, by the focus leaving "Optimize parameters" or "Simulation" and at
    // the end of an automatic run; cleared by "Initiate experiment".
    bool needsInitiation = true;
    std::optional<Experiment> experiment;

    bool simulationRunning = false;
    std::int64_t simulationPeriods = 0;  // periods the running automatic run covers
    std::int64_t simulationDone = 0;     // periods it has advanced so far
    int simulationPauseMs = 0;

    bool optimizationRunning = false;
    // A cost grid or an out-of-sample check of the last optimization is running.
    bool checkRunning = false;
};

using MessageSink = std::function<void(const QString&)>;
// Asks for a count (title, label, proposed text); nothing when the user declines.
using CountPrompt =
    std::function<std::optional<QString>(const QString&, const QString&, const QString&)>;

class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    const WindowState& state() const { return windowState; }

    // Every message the window gives goes here; by default a message box with an OK button.
    void setMessageSink(MessageSink sink);
    // The optimization behind "Optimize parameters"; by default RunOptimization.
    void setOptimizer(Optimizer optimizer);
    // How the cost grid and the out-of-sample check ask for their count; by default a dialog.
    void setCountPrompt(CountPrompt prompt);

    // The searches of the last optimization, opened on "Search view"; the result of the last
    // out-of-sample check. Nothing until first shown.
    SearchView* searchView() const;
    ReplicationsDialog* replicationsView() const;

    // A scenario file into the input fields, or a message and nothing changed; the texts of the
    // fields into a scenario file (a temporary file renamed over it). Both remember the file among
    // the recent scenarios.
    bool openScenario(const QString& path);
    bool saveScenario(const QString& path);
    ScenarioTexts scenarioTexts() const;
    // The results of the last optimization, as the policy table shows them (CSV) or as
    // `quendar-cli optimize --json` writes them, written whole or not at all.
    bool exportResults(const QString& path, bool json);
    // The current experiment's periods as CSV, the lines of quendar-cli experiment --csv.
    bool exportTrace(const QString& path);

    // The size and position of the last session; from then on closing the window saves them.
    void restoreSettings();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildUi();
    QWidget* buildInputs();
    QWidget* buildButtons();
    void buildStatusBar();
    void buildMenus();
    void rememberScenario(const QString& path);
    void updateRecentMenu();
    static QString GuideText();
    void endWork();  // Esc: cancels the optimization or ends the automatic run

    void button1Click();  // Optimize parameters
    void button4Click();  // Initiate experiment
    void button3Click();  // Next period
    void button2Click();  // Simulation, or ending the running one
    void bitBtn2Click();  // Stop
    void needInitiation();

    // Runs a handler so that no exception leaves it: one would end the program from a slot.
    void guarded(const std::function<void()>& handler);
    void showMessage(const QString& text);

    // The inputs the action reads, or the refusal of the first field whose text is not wholly a
    // number or whose value the core refuses.
    std::optional<InputRefusal> readExperimentInputs(ModelInputs& inputs) const;
    std::optional<InputRefusal> readOptimizationInputs(ModelInputs& inputs) const;
    std::optional<InputRefusal> readField(InputField field, Real& value) const;
    QLineEdit* fieldOf(InputField field) const;
    // Shows the refusal; after OK the focus is in the offending field, its text selected.
    void refuse(const InputRefusal& refusal);
    void resetExperimentDisplay(const Experiment& experiment);
    bool advanceAndShow();  // false when a floating-point fault ended the period

    void simulationStep();
    void endSimulation(bool finished);

    void showOptimizationResult(const PolicyResult& result);
    void showOptimizationProgress(const OptimizationProgress& progress);
    void endOptimization(const OptimizationOutcome& outcome);
    void cancelOptimization();

    // The searches of the last optimization and the work made around its optima.
    void openSearchView();
    void evaluateCostGrid();
    void runOutOfSampleCheck();
    // The count typed for the work, checked; nothing when declined or refused (with a message).
    std::optional<int> askCount(const QString& title, const QString& label, const QString& text,
                                const char* name,
                                const std::function<std::optional<std::string>(Real)>& validate);
    // Whether work on the last optimization may start: nothing else runs and there is one (if
    // not, `optimizeFirst` is shown).
    bool checkMayStart(const QString& optimizeFirst);
    void startCheck(const QString& label, BackgroundWork::Job job);
    void finishCheck();
    // Ends the work named `work` ("Cost grid"); true when it gave results, false when a fault
    // (shown) or a cancel ended it, which the status line says.
    bool finishCheckWithResults(const QString& work, const std::optional<std::string>& fault,
                                bool cancelled);

    // While a run or an optimization works, only "Stop" and the way to end that work answer.
    void setControlsEnabled(bool enabled);

    PolicyPanel* panel(PolicyKind kind) const { return panels[PolicyIndex(kind)]; }

    WindowState windowState;
    MessageSink messageSink;
    Optimizer optimizer;
    std::unique_ptr<OptimizationTask> optimization;
    QPointer<QWidget> focusBeforeWork;
    bool refusalMovesFocus = false;
    bool rememberGeometry = false;
    std::string traceCsv;         // the CSV lines of the current experiment's periods
    QMenu* recentMenu = nullptr;  // where the focus goes back when the work ends
    int optimizationId = 0;  // tells reports of a finished or abandoned task from the current one
    PerPolicy<bool> staleBeforeOptimization{};  // the rows' marks when it started

    // The last optimization that found all three optima, with its inputs and any cost grid.
    struct FinishedSearch {
        ModelInputs inputs;
        std::vector<PolicyResult> results;
        std::optional<CostGridOutcome> grids;
    };
    ModelInputs optimizationInputs;  // those of the running optimization
    // The last optimization that gave any result, for the exports.
    struct LastOptimization {
        ModelInputs inputs;
        OptimizationOutcome outcome;
    };
    std::optional<LastOptimization> lastOptimization;
    std::optional<FinishedSearch> lastSearch;
    CountPrompt countPrompt;
    QPointer<SearchView> searchViewDialog;
    QPointer<ReplicationsDialog> replicationsDialog;
    std::unique_ptr<BackgroundWork> check;
    QPointer<QDialog> checkProgress;

    QLineEdit* meanDemandEdit = nullptr;   // Edit1
    QLineEdit* sdDemandEdit = nullptr;     // Edit2
    QLineEdit* leadTimeEdit = nullptr;     // Edit3
    QLineEdit* holdingCostEdit = nullptr;  // Edit9
    QLineEdit* penaltyCostEdit = nullptr;  // Edit10
    QLineEdit* lengthEdit = nullptr;       // Edit33
    QLineEdit* speedEdit = nullptr;        // Edit34

    QPushButton* optimizeButton = nullptr;    // Button1
    QPushButton* simulationButton = nullptr;  // Button2
    QPushButton* nextButton = nullptr;        // Button3
    QPushButton* initiateButton = nullptr;    // Button4
    QPushButton* stopButton = nullptr;        // BitBtn2

    PolicyTable* policyTable = nullptr;
    PerPolicy<PolicyPanel*> panels{};

    QLabel* statusText = nullptr;
    QProgressBar* busyIndicator = nullptr;
    QPushButton* cancelButton = nullptr;
    QTimer* simulationTimer = nullptr;
};

}  // namespace quendar
