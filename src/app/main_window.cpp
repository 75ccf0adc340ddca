#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <algorithm>
#include <exception>

#include "app/controls.h"
#include "app/demand_input.h"
#include "app/optimal_chart.h"
#include "app/optimal_control.h"
#include "app/optimal_view.h"
#include "app/optimization_control.h"
#include "app/policy_chart.h"
#include "app/policy_panel.h"
#include "app/policy_table.h"
#include "app/report_pdf.h"
#include "app/scenario_files.h"
#include "app/search_view.h"
#include "app/simulation_run.h"
#include "app/window_copies.h"
#include "app/window_inputs.h"
#include "app/window_menus.h"
#include "common/fp_faults.h"
#include "common/number_text.h"
#include "report/result_texts.h"
#include "report/trace_csv.h"

namespace quendar {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), messageSink([this](const QString& text) {
          QMessageBox box(QMessageBox::Warning, ProgramName(), text, QMessageBox::Ok, this);
          FitTitle(box);
          box.exec();
      }) {
    ui.setupUi(this);
    buildParts();
    buildMenus();
    connectControls();

    // The comfortable size where the screen has room for it and its frame; otherwise the whole
    // screen (a 1366 x 768 screen, or 150 % scaling), the window scrolling what does not fit.
    const QSize comfortable(1126, 855);
    QSize size = comfortable;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableSize() - QSize(16, 40);
        size = size.boundedTo(room);
        if (size != comfortable) setWindowState(QWidget::windowState() | Qt::WindowMaximized);
    }
    resize(size);
    needInitiation();
    updateRunActions();
    ui.statusText->setText(
        tr("To begin: Initiate experiment (Ctrl+I), then Next period (N) or Simulation (F6)."));
}

// The threads of the optimization and of the checks end before the controls they report to are
// destroyed.
MainWindow::~MainWindow() {
    optimization.reset();
    optimal.reset();
    results.reset();
}

void MainWindow::setMessageSink(MessageSink sink) { messageSink = std::move(sink); }

void MainWindow::setOptimizer(Optimizer optimizer) {
    optimization->setOptimizer(std::move(optimizer));
}

void MainWindow::setOptimalRunner(
    std::function<OptimalOutcome(const ModelInputs&, const OptimalSettings&,
                                 const OptimalCallbacks&)>
        runner) {
    optimal->setRunner(std::move(runner));
}

void MainWindow::setCountPrompt(CountPrompt prompt) { results->setCountPrompt(std::move(prompt)); }

void MainWindow::setObservationsPrompt(std::function<std::optional<QString>()> prompt) {
    ui.inputs->demand()->setFilePrompt(std::move(prompt));
}

SearchView* MainWindow::searchView() const { return results->searchView(); }

ReplicationsDialog* MainWindow::replicationsView() const { return results->replicationsView(); }

OptimalView* MainWindow::optimalView() const { return optimal->view(); }

bool MainWindow::openScenario(const QString& path) { return files->openScenario(path); }

bool MainWindow::saveScenario(const QString& path) { return files->saveScenario(path); }

ScenarioTexts MainWindow::scenarioTexts() const { return ui.inputs->texts(); }

bool MainWindow::exportResults(const QString& path, bool json) {
    return files->exportResults(path, json);
}

bool MainWindow::exportTrace(const QString& path) { return files->exportTrace(path); }

bool MainWindow::exportOptimal(const QString& path, bool json) {
    return files->exportOptimal(path, json);
}

bool MainWindow::exportOptimalPicture(const QString& path, bool svg) {
    if (!optimal->last()) {
        showMessage(
            tr("Compute the optimal policy first (Run > Optimal policy): there is no "
               "picture to save."));
        return false;
    }
    OptimalChart* chart = optimal->openView()->chart();
    if (svg ? SaveChartSvg(chart, path) : SaveChartPng(chart, path)) return true;
    showMessage(tr("Cannot write %1.").arg(QDir::toNativeSeparators(path)));
    return false;
}

bool MainWindow::writeReport(const QString& path) {
    ReportContent content;
    content.title = windowTitle().remove(QStringLiteral("[*]"));
    ModelInputs shown;
    content.inputs = ui.inputs->readOptimizationInputs(shown)
                         ? tr("The inputs as typed are refused: see the window.")
                         : tr("Inputs: %1, %2 demand")
                               .arg(InputsText(shown),
                                    QString::fromLatin1(DemandInfo(shown.demand.kind).phrase));
    content.table = TableCopy(*ui.policyTable, optimization->last());
    if (optimal->last() && ui.optimalLine->isVisible()) content.optimal = ui.optimalLine->text();
    for (PolicyKind kind : kPolicies)
        content.charts.push_back(ChartReportImage(panel(kind)->chartView()));
    if (SearchView* view = results->searchView()) content.search = view->grab().toImage();
    if (WriteReportPdf(path, content)) {
        ui.statusText->setText(tr("Report written to %1.").arg(QDir::toNativeSeparators(path)));
        return true;
    }
    showMessage(tr("Cannot write %1.").arg(QDir::toNativeSeparators(path)));
    return false;
}

void MainWindow::restoreSettings() {
    rememberGeometry = true;
    restoreGeometry(QSettings().value(QStringLiteral("geometry")).toByteArray());
}

// ---------------------------------------------------------------------------------------------
// Controls and parts

void MainWindow::buildParts() {
    const Guard guard = [this](const std::function<void()>& handler) { guarded(handler); };
    const MessageSink message = [this](const QString& text) { showMessage(text); };
    const auto setEnabled = [this](bool enabled) { setControlsEnabled(enabled); };

    run = std::make_unique<SimulationRun>(
        windowState, ui.simulationButton, ui.statusText,
        SimulationRun::Hooks{.advance = [this] { return advanceAndShow(); },
                             .setControlsEnabled = setEnabled,
                             .finished = [this] { needInitiation(); },
                             .guard = guard});
    results = std::make_unique<ResultDialogs>(
        this, windowState, ui.statusText, ResultDialogs::Hooks{.message = message, .guard = guard});
    optimization = std::make_unique<OptimizationControl>(
        this, windowState, ui.policyTable, ui.statusText, ui.busyIndicator, ui.cancelButton,
        OptimizationControl::Hooks{
            .setControlsEnabled = setEnabled,
            .started =
                [this] {
                    results->forgetSearch();
                    optimal->clearLine();
                    updateRunActions();
                },
            .searchFinished =
                [this](const ModelInputs& searched, const std::vector<PolicyResult>& optima) {
                    results->showSearch(searched, optima);
                    updateRunActions();
                },
            .message = message,
            .guard = guard});
    optimal = std::make_unique<OptimalControl>(
        this, windowState, ui.statusText, ui.busyIndicator, ui.cancelButton, ui.optimalLine,
        OptimalControl::Hooks{
            .setControlsEnabled = setEnabled,
            .simulated = [this](const ModelInputs& inputs) -> const std::vector<PolicyResult>* {
                const std::optional<OptimizationRecord>& last = optimization->last();
                if (!last || !(last->inputs == inputs) || last->outcome.cancelled ||
                    last->outcome.fault || last->outcome.results.size() != kPolicyCount)
                    return nullptr;
                return &last->outcome.results;
            },
            .message = message,
            .guard = guard});
    // A scenario replaces the inputs only while no run, optimization or optimal policy works.
    const auto mayOpen = [this] {
        return !windowState.simulationRunning && !windowState.optimizationRunning &&
               !windowState.optimalRunning;
    };
    const auto showScenario = [this](const ScenarioTexts& scenario) {
        ui.inputs->showTexts(scenario);
        showTableStaleness();
        needInitiation();
    };
    const auto lastOptimization = [this]() -> const std::optional<OptimizationRecord>& {
        return optimization->last();
    };
    files = std::make_unique<ScenarioFiles>(
        this, ui.statusText,
        ScenarioFiles::Hooks{
            .mayOpen = mayOpen,
            .texts = [this] { return ui.inputs->texts(); },
            .showTexts = showScenario,
            .trace = [this]() -> const std::string& { return traceCsv; },
            .optimization = lastOptimization,
            .optimal = [this]() -> const std::optional<OptimalRecord>& { return optimal->last(); },
            .stale =
                [this](const ModelInputs& found) {
                    ModelInputs shown;
                    return ui.inputs->readOptimizationInputs(shown).has_value() ||
                           !(shown == found);
                },
            .message = message,
            .guard = guard});
}

void MainWindow::buildMenus() {
    MenuHandlers handlers;
    handlers.openScenario = [this] { files->openScenarioFromDialog(); };
    handlers.saveScenario = [this] { files->saveScenarioFromDialog(); };
    handlers.exportChart = [this](PolicyKind kind, bool svg) {
        panel(kind)->chartView()->saveWithDialog(svg);
    };
    handlers.exportTrace = [this] { files->exportTraceFromDialog(); };
    handlers.exportResults = [this](bool json) { files->exportResultsFromDialog(json); };
    handlers.exportOptimalPicture = [this](bool svg) {
        if (!optimal->last()) {
            exportOptimalPicture({}, svg);  // says there is nothing to save
            return;
        }
        SaveChartWithDialog(optimal->openView()->chart(), svg);
    };
    handlers.exportOptimal = [this](bool json) { files->exportOptimalFromDialog(json); };
    handlers.report = [this] {
        const QString path = QFileDialog::getSaveFileName(
            this, tr("Report"), QStringLiteral("report.pdf"), tr("PDF documents (*.pdf)"));
        if (!path.isEmpty()) writeReport(path);
    };
    handlers.quit = [this] { quit(); };
    // The copies carry the inputs their figures belong to and say which figures are stale.
    handlers.copyTable = [this] {
        QGuiApplication::clipboard()->setText(TableCopy(*ui.policyTable, optimization->last()));
        ui.statusText->setText(tr("The policy table is on the clipboard."));
    };
    handlers.copyPanel = [this](PolicyKind kind) {
        QGuiApplication::clipboard()->setText(
            PanelCopy(*panel(kind), initiatedInputs, inputsChanged()));
        ui.statusText->setText(
            tr("The %1 averages and outstanding orders are on the clipboard.").arg(NameOf(kind)));
    };
    // The keys act through the buttons, so that a button that does not answer now ignores its key.
    handlers.optimize = [this] { ui.optimizeButton->click(); };
    handlers.initiateExperiment = [this] { ui.initiateButton->click(); };
    handlers.nextPeriod = [this] { ui.nextButton->click(); };
    handlers.toggleSimulation = [this] { ui.simulationButton->click(); };
    handlers.openSearchView = [this] { results->openSearchView(); };
    handlers.evaluateCostGrid = [this] { results->evaluateCostGrid(); };
    handlers.runOutOfSampleCheck = [this] { results->runOutOfSampleCheck(); };
    handlers.computeOptimal = [this] { computeOptimal(); };
    handlers.endWork = [this] { endWork(); };
    menus = std::make_unique<WindowMenus>(
        this, std::move(handlers),
        [this](const std::function<void()>& handler) { guarded(handler); });
    files->setRecentMenu(menus->recentScenarios());
    connect(optimal.get(), &OptimalControl::exportRequested, this,
            [this](bool json) { guarded([this, json] { files->exportOptimalFromDialog(json); }); });
}

void MainWindow::connectControls() {
    // A change of the demand or the costs: the experiment, the table's rows and the optimal
    // policy's line (which belongs to the inputs it was computed for) follow the new values.
    const auto modelChanged = [this] {
        inputsEdited();
        showTableStaleness();
        optimal->clearLine();
    };
    for (QLineEdit* field : ui.inputs->demandAndCostFields())
        connect(field, &QLineEdit::textChanged, this, modelChanged);
    connect(ui.policyTable, &PolicyTable::parameterChanged, this, [this] { inputsEdited(); });
    DemandInput* demand = ui.inputs->demand();
    connect(demand, &DemandInput::changed, this, modelChanged);
    // After the table's own mark of a typed parameter, so that a value typed back is current.
    for (PolicyKind kind : kPolicies)
        connect(ui.policyTable->parameterField(kind), &QLineEdit::textEdited, this,
                [this] { showTableStaleness(); });
    connect(demand, &DemandInput::refused, this,
            [this](const QString& text) { showMessage(text); });
    // The window's title marks fields that differ from the scenario file's.
    for (const InputFieldInfo& info : kInputFields)
        connect(ui.inputs->field(info.field), &QLineEdit::textChanged, this,
                [this] { files->showTitle(); });
    connect(demand, &DemandInput::changed, this, [this] { files->showTitle(); });
    files->showTitle();
    ui.optimizeButton->installEventFilter(this);
    ui.simulationButton->installEventFilter(this);

    const auto onClick = [this](QPushButton* button, void (MainWindow::*action)()) {
        connect(button, &QPushButton::clicked, this,
                [this, action] { guarded([this, action] { (this->*action)(); }); });
    };
    onClick(ui.optimizeButton, &MainWindow::optimize);
    onClick(ui.initiateButton, &MainWindow::initiateExperiment);
    onClick(ui.nextButton, &MainWindow::nextPeriod);
    onClick(ui.simulationButton, &MainWindow::toggleSimulation);
    onClick(ui.stopButton, &MainWindow::quit);
}

// ---------------------------------------------------------------------------------------------
// Events

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut &&
        (watched == ui.optimizeButton || watched == ui.simulationButton)) {
        // The focus moving to another window or a popup is no focus leaving the button.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            !refusalMovesFocus)
            needInitiation();
    }
    return QMainWindow::eventFilter(watched, event);
}

// "Stop", Ctrl+Q and the window's own close all come here. Work that a close would lose (all but
// the automatic run, which the experiment's periods already show) is stopped only when the user
// says so; declined, the window stays and the work goes on.
void MainWindow::closeEvent(QCloseEvent* event) {
    const QString work = runningWork();
    if (!work.isEmpty() && !confirmStop(work)) {
        event->ignore();
        return;
    }
    if (rememberGeometry) QSettings().setValue(QStringLiteral("geometry"), saveGeometry());
    if (windowState.simulationRunning) run->end(true);
    optimization->abandon();
    optimal->abandon();
    results->abandon();
    QMainWindow::closeEvent(event);
}

QString MainWindow::runningWork() const {
    if (optimization->running()) return tr("An optimization");
    if (optimal->running()) return tr("The computation of the optimal policy");
    return results->runningWork();
}

bool MainWindow::confirmStop(const QString& work) {
    QMessageBox box(QMessageBox::Question, ProgramName(),
                    tr("%1 is running. Stop it and quit?").arg(work),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("ConfirmQuit"));
    box.button(QMessageBox::Yes)->setText(tr("Stop and quit"));
    box.button(QMessageBox::No)->setText(tr("Keep working"));
    // Enter or Space on the box keeps the work: losing it takes a deliberate choice.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    FitTitle(box);
    return box.exec() == QMessageBox::Yes;
}

void MainWindow::guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        showMessage(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showMessage(tr("An unexpected error ended the action."));
    }
}

void MainWindow::showMessage(const QString& text) {
    if (messageSink) messageSink(text);
}

void MainWindow::refuse(const InputRefusal& refusal) {
    QLineEdit* field = ui.inputs->field(refusal.field);
    QString message = FromStd(QuotingTyped(refusal, field->text().toStdString()).message);
    // A decimal comma is the likeliest slip: the core reads numbers with a point.
    QString pointed = field->text().trimmed();
    pointed.replace(QLatin1Char(','), QLatin1Char('.'));
    bool number = false;
    QLocale::c().toDouble(pointed, &number);
    if (field->text().contains(QLatin1Char(',')) && number)
        message += QLatin1Char(' ') + tr("Use a decimal point: %1.").arg(pointed);
    showMessage(message);
    // The refused action changes nothing: the focus it moves is no focus leaving its button.
    refusalMovesFocus = true;
    field->setFocus(Qt::OtherFocusReason);
    refusalMovesFocus = false;
    field->selectAll();
}

// A row of the policy table is stale while the inputs differ from those of the optimization that
// found it, or its parameter from the one found; values compared, so that a value typed back, or a
// scenario of the same values, shows the row as current again.
void MainWindow::showTableStaleness() {
    const std::optional<OptimizationRecord>& last = optimization->last();
    if (windowState.optimizationRunning) return;  // the optimization marks the rows itself
    if (!last) {
        ui.policyTable->markAllStale();
        return;
    }
    ModelInputs shown;
    const bool inputsDiffer =
        ui.inputs->readOptimizationInputs(shown).has_value() || !(shown == last->inputs);
    // A row the last optimization did not renew came from an earlier one: stale on any change.
    for (PolicyKind kind : kPolicies)
        if (inputsDiffer && std::none_of(last->outcome.results.begin(), last->outcome.results.end(),
                                         [kind](const PolicyResult& r) { return r.kind == kind; }))
            ui.policyTable->markStale(kind);
    for (const PolicyResult& result : last->outcome.results) {
        const std::string typed = ui.policyTable->parameterText(result.kind).toStdString();
        const std::string found = ResultTexts(result).parameter;
        const bool parameterDiffers =
            !IsWholeNumber(typed) || ReadNumber(typed) != ReadNumber(found);
        if (inputsDiffer || parameterDiffers)
            ui.policyTable->markStale(result.kind);
        else
            ui.policyTable->markCurrent(result.kind);
    }
}

// Each Run action answers only when it applies: the checks and the search view once an
// optimization has found all three optima, the way to end work while work runs. Next period and
// Simulation stay, so that the experiment's rule answers them as it always has.
void MainWindow::updateRunActions() {
    const bool busy = windowState.optimizationRunning || windowState.optimalRunning ||
                      windowState.simulationRunning;
    const bool search = results->hasSearch();
    const auto enable = [this](const char* name, bool enabled) {
        if (auto* action = findChild<QAction*>(QLatin1String(name))) action->setEnabled(enabled);
    };
    enable("OptimizeAction", !busy);
    enable("InitiateAction", !busy);
    enable("NextAction", !busy);
    enable("SimulationAction", !busy || windowState.simulationRunning);
    enable("SearchViewAction", search);
    enable("CostGridAction", search && !busy);
    enable("OutOfSampleAction", search && !busy);
    enable("OptimalPolicyAction", !busy);
    enable("CancelAction", busy);
}

void MainWindow::endWork() {
    if (optimization->running()) {
        optimization->cancel();
    } else if (optimal->running()) {
        optimal->cancel();
    } else if (windowState.simulationRunning) {
        run->end(true);
    }
}

void MainWindow::needInitiation() {
    experimentEnded = true;
    showExperimentState();
}

// An edit is a change only when it leaves a value other than the experiment was initiated with:
// typing a digit and deleting it again changes nothing.
void MainWindow::inputsEdited() { showExperimentState(); }

bool MainWindow::inputsChanged() const {
    if (!initiatedInputs) return false;
    ModelInputs current;
    return ui.inputs->readExperimentInputs(current).has_value() || !(current == *initiatedInputs);
}

void MainWindow::showExperimentState() {
    const bool changed = inputsChanged();
    windowState.needsInitiation = !windowState.experiment || experimentEnded || changed;
    QString text;
    if (!windowState.experiment) {
        text = tr("No experiment yet — Initiate to start");
    } else if (changed) {
        text = tr("Inputs changed — Initiate to start again");
    } else if (experimentEnded) {
        text = tr("Experiment ended — Initiate to start again");
    } else if (shownPeriod < 0) {
        text = tr("Experiment initiated — Next period or Simulation to go on");
    } else {
        text = tr("Experiment: period %1").arg(shownPeriod);
    }
    ui.experimentState->setText(text);
    // The averages, orders and charts of an experiment belong to the values it was initiated
    // with: greyed while any differs, current again once all are back.
    for (PolicyPanel* p : ui.panels)
        p->setStale(changed, tr("These figures belong to an experiment with other inputs; "
                                "initiate the experiment again."));
}

void MainWindow::quit() { close(); }

// While work runs, disabling the control with the focus would pass the focus on along the tab
// order, as far as "Stop", where the next Space or Enter would close the window. The focus waits
// on the control that ends the work instead and comes back when the work ends.
void MainWindow::setControlsEnabled(bool enabled) {
    if (!enabled) {
        focusBeforeWork = QApplication::focusWidget();
        QWidget* holder = windowState.simulationRunning ? static_cast<QWidget*>(ui.simulationButton)
                                                        : static_cast<QWidget*>(ui.cancelButton);
        if (focusBeforeWork && isAncestorOf(focusBeforeWork) && focusBeforeWork != holder)
            holder->setFocus(Qt::OtherFocusReason);
    }
    ui.inputs->setEnabled(enabled);
    for (QPushButton* button : {ui.optimizeButton, ui.initiateButton, ui.nextButton})
        button->setEnabled(enabled);
    ui.simulationButton->setEnabled(enabled || windowState.simulationRunning);
    updateRunActions();
    if (enabled) {
        QWidget* focus = QApplication::focusWidget();
        const bool workControl = !focus || focus == ui.stopButton || focus == ui.cancelButton ||
                                 focus == ui.simulationButton || focus == centralWidget();
        if (workControl) {
            QWidget* back = focusBeforeWork && focusBeforeWork->isEnabled() &&
                                    focusBeforeWork->isVisible() && focusBeforeWork != ui.stopButton
                                ? focusBeforeWork.data()
                                : static_cast<QWidget*>(ui.initiateButton);
            back->setFocus(Qt::OtherFocusReason);
        }
        focusBeforeWork.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// The buttons

void MainWindow::optimize() {
    ui.statusText->clear();
    const std::optional<ModelInputs> modelInputs = acceptedOptimizationInputs();
    if (!modelInputs || windowState.checkRunning) return;
    optimization->start(*modelInputs);
}

std::optional<ModelInputs> MainWindow::acceptedOptimizationInputs() {
    ModelInputs modelInputs;
    std::optional<InputRefusal> refusal = ui.inputs->readOptimizationInputs(modelInputs);
    if (!refusal) refusal = RefuseOptimizationInputs(modelInputs);
    if (refusal) {
        refuse(*refusal);
        return std::nullopt;
    }
    return modelInputs;
}

// Reads the inputs as the optimization does; the control refuses a chain too large for the
// machine before any work.
void MainWindow::computeOptimal() {
    if (windowState.optimizationRunning || windowState.optimalRunning ||
        windowState.simulationRunning || windowState.checkRunning)
        return;
    if (const std::optional<ModelInputs> modelInputs = acceptedOptimizationInputs())
        optimal->start(*modelInputs);
}

void MainWindow::initiateExperiment() {
    ui.statusText->clear();
    ModelInputs modelInputs;
    if (const auto refusal = ui.inputs->readExperimentInputs(modelInputs)) {
        refuse(*refusal);
        return;
    }
    ClearFloatingPointFaults();
    Experiment experiment = InitiateExperiment(modelInputs);
    if (const auto fault = FloatingPointFault()) {
        showMessage(FromStd(*fault));
        return;
    }
    windowState.experiment = std::move(experiment);
    initiatedInputs = modelInputs;
    experimentEnded = false;
    shownPeriod = -1;
    traceCsv.clear();
    resetExperimentDisplay(*windowState.experiment);
    showExperimentState();
}

void MainWindow::nextPeriod() {
    ui.statusText->clear();
    if (experimentInitiated()) advanceAndShow();
}

void MainWindow::toggleSimulation() {
    if (windowState.simulationRunning) {
        run->end(true);
        return;
    }
    ui.statusText->clear();
    if (!experimentInitiated()) return;
    Real length = 0;
    Real speed = 0;
    if (const auto refusal = ui.inputs->readRunInputs(length, speed)) {
        refuse(*refusal);
        return;
    }
    run->start(length, speed);
}

bool MainWindow::experimentInitiated() {
    if (!windowState.needsInitiation && windowState.experiment) return true;
    showMessage(tr("Initiate system first"));
    return false;
}

void MainWindow::resetExperimentDisplay(const Experiment& experiment) {
    for (PolicyKind kind : kPolicies)
        panel(kind)->reset(experiment.leadTime,
                           PipelineGrid(experiment.policy(kind), experiment.leadTime));
}

bool MainWindow::advanceAndShow() {
    const PeriodOutcome outcome = AdvanceOnePeriod(*windowState.experiment);
    for (const PolicyPeriodView& view : outcome.views) traceCsv += TraceCsvRow(view);
    for (const PolicyPeriodView& view : outcome.views) panel(view.kind)->showPeriod(view);
    if (!outcome.views.empty())
        shownPeriod = static_cast<std::int64_t>(outcome.views.front().period);
    showExperimentState();
    if (outcome.fault) {
        showMessage(FromStd(*outcome.fault));
        return false;
    }
    return true;
}

}  // namespace quendar
