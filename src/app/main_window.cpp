#include "app/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <limits>

#include "app/controls.h"
#include "app/policy_chart.h"
#include "app/policy_panel.h"
#include "app/policy_table.h"
#include "app/replications_dialog.h"
#include "app/search_view.h"
#include "common/fp_faults.h"
#include "common/number_text.h"
#include "model/input_fields.h"
#include "model/inputs.h"
#include "model/policy_kind.h"
#include "model/validation.h"
#include "optimization/replications.h"
#include "report/optimization_json.h"
#include "report/optimization_text.h"
#include "report/trace_csv.h"

namespace quendar {
namespace {

// Holds the window's content in its scroll area at no less than the content's minimum size. It has
// no layout of its own: the wrapped heads' height-for-width would otherwise make the scroll area
// reserve the height of one word per line.
class ScrollContent : public QWidget {
  public:
    explicit ScrollContent(QWidget* content) : content(content) { content->setParent(this); }
    QSize sizeHint() const override { return content->sizeHint(); }
    QSize minimumSizeHint() const override { return content->minimumSizeHint(); }

  protected:
    void resizeEvent(QResizeEvent*) override { content->setGeometry(rect()); }

  private:
    QWidget* content;
};

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      messageSink([this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); }),
      optimizer([](const ModelInputs& inputs, const OptimizationCallbacks& callbacks) {
          return RunOptimization(inputs, callbacks);
      }),
      countPrompt([this](const QString& title, const QString& label, const QString& text) {
          bool ok = false;
          const QString typed =
              QInputDialog::getText(this, title, label, QLineEdit::Normal, text, &ok);
          return ok ? std::optional<QString>(typed) : std::nullopt;
      }) {
    setWindowTitle(tr("Quendar model"));
    buildUi();

    for (QLineEdit* field :
         {meanDemandEdit, sdDemandEdit, leadTimeEdit, holdingCostEdit, penaltyCostEdit}) {
        connect(field, &QLineEdit::textChanged, this, [this] { needInitiation(); });
        connect(field, &QLineEdit::textChanged, policyTable, &PolicyTable::markAllStale);
    }
    connect(policyTable, &PolicyTable::parameterChanged, this, [this] { needInitiation(); });
    // The averages of an experiment belong to the inputs it was initiated with.
    const auto averagesStale = [this] {
        for (PolicyPanel* p : panels) {
            p->markAveragesStale(
                tr("These figures belong to an experiment with other inputs; "
                   "initiate the experiment again."));
        }
    };
    for (QLineEdit* field :
         {meanDemandEdit, sdDemandEdit, leadTimeEdit, holdingCostEdit, penaltyCostEdit}) {
        connect(field, &QLineEdit::textChanged, this, averagesStale);
    }
    connect(policyTable, &PolicyTable::parameterChanged, this, averagesStale);
    optimizeButton->installEventFilter(this);
    simulationButton->installEventFilter(this);

    connect(optimizeButton, &QPushButton::clicked, this,
            [this] { guarded([this] { button1Click(); }); });
    connect(initiateButton, &QPushButton::clicked, this,
            [this] { guarded([this] { button4Click(); }); });
    connect(nextButton, &QPushButton::clicked, this,
            [this] { guarded([this] { button3Click(); }); });
    connect(simulationButton, &QPushButton::clicked, this,
            [this] { guarded([this] { button2Click(); }); });
    connect(stopButton, &QPushButton::clicked, this,
            [this] { guarded([this] { bitBtn2Click(); }); });
    connect(cancelButton, &QPushButton::clicked, this,
            [this] { guarded([this] { cancelOptimization(); }); });

    simulationTimer = new QTimer(this);
    simulationTimer->setSingleShot(true);
    connect(simulationTimer, &QTimer::timeout, this,
            [this] { guarded([this] { simulationStep(); }); });

    // The design size, within the screen's available room (a 1366 x 768 screen included).
    QSize size(1126, 855);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() - QSize(16, 40));
    resize(size);
    needInitiation();
}

// The optimization thread must end before the controls it reports to are destroyed.
MainWindow::~MainWindow() {
    optimization.reset();
    check.reset();
}

void MainWindow::setMessageSink(MessageSink sink) { messageSink = std::move(sink); }

void MainWindow::setOptimizer(Optimizer newOptimizer) { optimizer = std::move(newOptimizer); }

void MainWindow::setCountPrompt(CountPrompt prompt) { countPrompt = std::move(prompt); }

SearchView* MainWindow::searchView() const { return searchViewDialog; }

ReplicationsDialog* MainWindow::replicationsView() const { return replicationsDialog; }

// ---------------------------------------------------------------------------------------------
// Controls

void MainWindow::buildUi() {
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 2);
    layout->setSpacing(6);

    auto* band = new QHBoxLayout;
    band->setSpacing(6);
    band->addWidget(buildInputs());
    policyTable = new PolicyTable;
    band->addWidget(policyTable);
    band->addWidget(buildButtons());
    band->addStretch(1);  // extra width goes to the charts below, not to the buttons
    layout->addLayout(band);

    for (PolicyKind kind : kPolicies) {
        panels[PolicyIndex(kind)] = new PolicyPanel(kind);
        layout->addWidget(panel(kind), 1);
    }
    // Below its comfortable size the window scrolls instead of squeezing labels, heads and grids.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("ScrollArea"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(new ScrollContent(central));
    setCentralWidget(scroll);
    buildStatusBar();
    buildMenus();
}

QWidget* MainWindow::buildInputs() {
    const auto design = [](InputField field) {
        return QString::fromLatin1(FieldInfo(field).designTimeText);
    };
    auto* box = new QGroupBox;
    auto* grid = new QGridLayout(box);
    grid->setHorizontalSpacing(8);
    meanDemandEdit = MakeField(1, design(InputField::MeanDemand), tr("E[D]: in items per period"));
    sdDemandEdit = MakeField(2, design(InputField::SdDemand), tr("s(D): in items per period"));
    leadTimeEdit = MakeField(3, design(InputField::LeadTime),
                             tr("L: in periods, rounded to a whole number from 1 to 1200"));
    holdingCostEdit = MakeField(9, design(InputField::HoldingCost),
                                tr("h: cost per item on stock at the end of a period"));
    penaltyCostEdit =
        MakeField(10, design(InputField::PenaltyCost), tr("p: cost per item of lost demand"));

    grid->addWidget(MakeLabel(1, tr("E[D]"), tr("Average demand per review period")), 0, 0);
    grid->addWidget(meanDemandEdit, 0, 1);
    grid->addWidget(MakeLabel(2, tr("s(D)"), tr("Standard deviation demand per review period")), 1,
                    0);
    grid->addWidget(sdDemandEdit, 1, 1);
    grid->addWidget(MakeLabel(3, tr("L"), tr("Lead time in review periods")), 2, 0);
    grid->addWidget(leadTimeEdit, 2, 1);
    grid->addItem(new QSpacerItem(10, 0), 0, 2);
    grid->addWidget(MakeLabel(4, tr("h"), tr("Holding cost per item on stock at end of period")), 0,
                    3);
    grid->addWidget(holdingCostEdit, 0, 4);
    grid->addWidget(MakeLabel(5, tr("p"), tr("Penalty cost per item lost")), 1, 3);
    grid->addWidget(penaltyCostEdit, 1, 4);
    grid->setRowStretch(3, 1);
    return box;
}

QWidget* MainWindow::buildButtons() {
    const auto design = [](InputField field) {
        return QString::fromLatin1(FieldInfo(field).designTimeText);
    };
    auto* box = new QGroupBox;
    auto* grid = new QGridLayout(box);
    grid->setHorizontalSpacing(8);

    const auto button = [](const QString& name, const QString& caption, const QString& hint) {
        auto* b = new QPushButton(caption);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setAutoDefault(false);
        return b;
    };
    optimizeButton = button(QStringLiteral("Button1"), tr("Optimize parameters"),
                            tr("Simulation-based optimization of the policy parameters"));
    initiateButton = button(QStringLiteral("Button4"), tr("Initiate experiment"),
                            tr("Initiates a period-by-period simulation of the policies"));
    nextButton =
        button(QStringLiteral("Button3"), tr("Next period"), tr("Moves simulation to next period"));
    simulationButton = button(QStringLiteral("Button2"), tr("Simulation"),
                              tr("Automatic simulation over simulation length"));
    stopButton = button(QStringLiteral("BitBtn2"), tr("Stop"), tr("Stop working with the tool"));
    stopButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));

    // The run's button also names the way to end a run, so it is as wide as that caption.
    const int buttonWidth =
        simulationButton->fontMetrics().horizontalAdvance(tr("Optimize parameters")) + 24;
    for (QPushButton* b : {optimizeButton, initiateButton, nextButton, simulationButton})
        b->setMinimumWidth(buttonWidth);

    lengthEdit = MakeField(33, design(InputField::SimulationLength),
                           tr("Periods the automatic simulation covers, rounded up, at least 1"));
    speedEdit = MakeField(34, design(InputField::SimulationSpeed),
                          tr("Periods per quarter second: the pause after each period is "
                             "250 ms divided by the speed"));

    grid->addWidget(optimizeButton, 0, 0);
    grid->addWidget(initiateButton, 1, 0);
    grid->addWidget(nextButton, 2, 0);
    grid->addWidget(simulationButton, 3, 0);
    grid->setRowStretch(4, 1);

    auto* run = new QVBoxLayout;
    run->setSpacing(2);
    run->addWidget(stopButton, 0, Qt::AlignRight | Qt::AlignTop);
    run->addStretch(1);
    run->addWidget(MakeLabel(16, tr("Simulation length")));
    run->addWidget(lengthEdit);
    run->addSpacing(4);
    run->addWidget(MakeLabel(17, tr("Simulation speed")));
    run->addWidget(speedEdit);
    grid->addLayout(run, 0, 1, 5, 1);
    grid->setColumnStretch(1, 1);
    return box;
}

void MainWindow::buildMenus() {
    const auto action = [this](QMenu* menu, const QString& name, const QString& text,
                               const QKeySequence& keys, const std::function<void()>& handler) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        a->setShortcut(keys);
        connect(a, &QAction::triggered, this, [this, handler] { guarded(handler); });
        return a;
    };
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    action(file, QStringLiteral("OpenScenarioAction"), tr("&Open scenario..."), QKeySequence::Open,
           [this] {
               const QString path = QFileDialog::getOpenFileName(
                   this, tr("Open scenario"), {}, tr("Scenarios (*.json);;All files (*)"));
               if (!path.isEmpty()) openScenario(path);
           });
    action(file, QStringLiteral("SaveScenarioAction"), tr("&Save scenario..."), QKeySequence::Save,
           [this] {
               const QString path = QFileDialog::getSaveFileName(
                   this, tr("Save scenario"), QStringLiteral("scenario.json"),
                   tr("Scenarios (*.json);;All files (*)"));
               if (!path.isEmpty()) saveScenario(path);
           });
    QMenu* exports = file->addMenu(tr("&Export"));
    exports->setObjectName(QStringLiteral("ExportMenu"));
    for (PolicyKind kind : kPolicies) {
        for (bool svg : {false, true})
            action(exports,
                   QStringLiteral("Export%1%2Action").arg(NameOf(kind), svg ? "Svg" : "Png"),
                   tr("%1 chart as %2...").arg(NameOf(kind), svg ? "SVG" : "PNG"), {},
                   [this, kind, svg] { panel(kind)->chartView()->saveWithDialog(svg); });
    }
    exports->addSeparator();
    action(exports, QStringLiteral("ExportTraceAction"), tr("Experiment trace as CSV..."), {},
           [this] {
               const QString path = QFileDialog::getSaveFileName(
                   this, tr("Export experiment trace"), QStringLiteral("trace.csv"));
               if (!path.isEmpty()) exportTrace(path);
           });
    for (bool json : {false, true})
        action(exports,
               json ? QStringLiteral("ExportResultsJsonAction")
                    : QStringLiteral("ExportResultsCsvAction"),
               tr("Optimization results as %1...").arg(json ? "JSON" : "CSV"), {}, [this, json] {
                   const QString path = QFileDialog::getSaveFileName(
                       this, tr("Export optimization results"),
                       json ? QStringLiteral("results.json") : QStringLiteral("results.csv"));
                   if (!path.isEmpty()) exportResults(path, json);
               });
    recentMenu = file->addMenu(tr("Recent scenarios"));
    recentMenu->setObjectName(QStringLiteral("RecentMenu"));
    updateRecentMenu();
    file->addSeparator();
    action(file, QStringLiteral("QuitAction"), tr("&Quit"), QKeySequence::Quit,
           [this] { close(); });

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    action(edit, QStringLiteral("CopyTableAction"), tr("&Copy policy table"),
           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
           [this] { QGuiApplication::clipboard()->setText(policyTable->tabSeparated()); });
    for (PolicyKind kind : kPolicies)
        action(edit, QStringLiteral("Copy%1PanelAction").arg(NameOf(kind)),
               tr("Copy %1 averages and outstanding orders").arg(NameOf(kind)), {}, [this, kind] {
                   QGuiApplication::clipboard()->setText(panel(kind)->tabSeparated());
               });

    // The actions of the buttons, with keys; a button that does not answer now ignores its key.
    QMenu* run = menuBar()->addMenu(tr("&Run"));
    run->setObjectName(QStringLiteral("RunMenu"));
    action(run, QStringLiteral("OptimizeAction"), tr("Optimize parameters"), Qt::Key_F5,
           [this] { optimizeButton->click(); });
    action(run, QStringLiteral("InitiateAction"), tr("Initiate experiment"),
           QKeySequence(Qt::CTRL | Qt::Key_I), [this] { initiateButton->click(); });
    // N while a button has the focus; F7 from anywhere, a field included.
    action(run, QStringLiteral("NextAction"), tr("Next period"), Qt::Key_N, [this] {
        nextButton->click();
    })->setShortcuts({QKeySequence(Qt::Key_N), QKeySequence(Qt::Key_F7)});
    action(run, QStringLiteral("SimulationAction"), tr("Simulation"), Qt::Key_F6,
           [this] { simulationButton->click(); });
    run->addSeparator();
    action(run, QStringLiteral("SearchViewAction"), tr("Search view"), Qt::Key_F8,
           [this] { openSearchView(); });
    action(run, QStringLiteral("CostGridAction"), tr("Cost grid..."),
           QKeySequence(Qt::CTRL | Qt::Key_G), [this] { evaluateCostGrid(); });
    action(run, QStringLiteral("OutOfSampleAction"), tr("Out-of-sample check..."),
           QKeySequence(Qt::CTRL | Qt::Key_K), [this] { runOutOfSampleCheck(); });
    run->addSeparator();
    QAction* cancel = run->addAction(tr("Cancel optimization or simulation"));
    cancel->setObjectName(QStringLiteral("CancelAction"));
    cancel->setShortcut(Qt::Key_Escape);
    connect(cancel, &QAction::triggered, this, [this] { guarded([this] { endWork(); }); });

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    action(help, QStringLiteral("GuideAction"), tr("&Guide"), QKeySequence::HelpContents,
           [this] { QMessageBox::information(this, tr("Guide"), GuideText()); });
    action(help, QStringLiteral("AboutAction"), tr("&About"), {}, [this] {
        QMessageBox::about(this, tr("About Quendar model"),
                           tr("Quendar model %1\n\nA periodic-review inventory system with lost "
                              "sales: the BS, FOQ and FP3 policies, run period by period or "
                              "optimized by simulation.")
                               .arg(QStringLiteral(QUENDAR_VERSION)));
    });
}

ScenarioTexts MainWindow::scenarioTexts() const {
    ScenarioTexts s;
    for (const InputFieldInfo& info : kInputFields)
        s[info.field] = fieldOf(info.field)->text().toStdString();
    return s;
}

bool MainWindow::openScenario(const QString& path) {
    if (windowState.simulationRunning || windowState.optimizationRunning) return false;
    const ScenarioReading reading = ReadScenarioFile(path.toStdString());
    if (!reading.scenario) {
        showMessage(FromStd(reading.error));
        return false;
    }
    for (const InputFieldInfo& info : kInputFields)
        fieldOf(info.field)->setText(FromStd((*reading.scenario)[info.field]));
    policyTable->markAllStale();
    needInitiation();
    rememberScenario(path);
    statusText->setText(tr("Scenario %1 opened.").arg(QDir::toNativeSeparators(path)));
    return true;
}

bool MainWindow::saveScenario(const QString& path) {
    if (const auto error = WriteScenarioFile(path.toStdString(), scenarioTexts())) {
        showMessage(FromStd(*error));
        return false;
    }
    rememberScenario(path);
    statusText->setText(tr("Scenario saved as %1.").arg(QDir::toNativeSeparators(path)));
    return true;
}

bool MainWindow::exportTrace(const QString& path) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::fromStdString(TraceCsvHeader() + traceCsv));
        if (file.commit()) return true;
    }
    showMessage(tr("Cannot write %1.").arg(QDir::toNativeSeparators(path)));
    return false;
}

bool MainWindow::exportResults(const QString& path, bool json) {
    if (!lastOptimization) {
        showMessage(tr("Optimize parameters first: there are no results to export."));
        return false;
    }
    const std::string text =
        json ? OptimizationDocument(lastOptimization->inputs, lastOptimization->outcome)
             : ResultTableCsv(lastOptimization->outcome.results);
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::fromStdString(text));
        if (file.commit()) return true;
    }
    showMessage(tr("Cannot write %1.").arg(QDir::toNativeSeparators(path)));
    return false;
}

void MainWindow::rememberScenario(const QString& path) {
    QSettings settings;
    QStringList recent = settings.value(QStringLiteral("recentScenarios")).toStringList();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    recent.removeAll(absolute);
    recent.prepend(absolute);
    while (recent.size() > 8) recent.removeLast();
    settings.setValue(QStringLiteral("recentScenarios"), recent);
    updateRecentMenu();
}

void MainWindow::updateRecentMenu() {
    recentMenu->clear();
    const QStringList recent = QSettings().value(QStringLiteral("recentScenarios")).toStringList();
    for (const QString& path : recent) {
        QAction* a = recentMenu->addAction(QDir::toNativeSeparators(path));
        connect(a, &QAction::triggered, this,
                [this, path] { guarded([&] { openScenario(path); }); });
    }
    recentMenu->setEnabled(!recent.isEmpty());
}

void MainWindow::restoreSettings() {
    rememberGeometry = true;
    restoreGeometry(QSettings().value(QStringLiteral("geometry")).toByteArray());
}

QString MainWindow::GuideText() {
    return tr(
        "The policies\n"
        "BS (base stock): each period orders up to the level S.\n"
        "FOQ (fixed order quantity): orders Q every period.\n"
        "FP3 (fixed P3): orders what keeps the non-stockout probability at the target P3.\n\n"
        "A period\n"
        "The order due arrives, the policy places its order, demand is met from stock and what "
        "cannot be met is lost; holding cost h is paid per item left at the end of the period, "
        "penalty cost p per item lost. An order arrives L periods after it is placed.\n\n"
        "The figures\n"
        "Costs: average holding and penalty cost per period. Inventory: average stock at the end "
        "of a period, in items. P3: share of periods without a stockout. Order volatility: "
        "standard deviation of the orders over their mean. Sat. demand: percent of demand met. "
        "The averages of an experiment appear from period 4 on.\n\n"
        "After an optimization\n"
        "Search view shows the cost of every S and Q the searches evaluated and the interval "
        "ratio of every step of the P3 search. Cost grid evaluates the cost at evenly spaced S "
        "and Q across what each search evaluated. Out-of-sample check runs each policy at its "
        "optimum on further, independent demand sequences: the optimum's cost in the "
        "optimization is biased low, having been chosen on one sequence.\n\n"
        "Keys\n"
        "F5 optimize, Ctrl+I initiate, N or F7 next period, F6 simulation, Esc cancel, "
        "F8 search view, Ctrl+G cost grid, Ctrl+K out-of-sample check.");
}

void MainWindow::buildStatusBar() {
    statusText = new QLabel;
    statusText->setObjectName(QStringLiteral("StatusText"));
    statusText->setIndent(4);
    busyIndicator = new QProgressBar;
    busyIndicator->setObjectName(QStringLiteral("OptimizationProgress"));
    busyIndicator->setRange(0, 0);
    busyIndicator->setMaximumWidth(160);
    busyIndicator->hide();
    cancelButton = new QPushButton(tr("Cancel optimization"));
    cancelButton->setObjectName(QStringLiteral("CancelOptimization"));
    cancelButton->setAutoDefault(false);
    cancelButton->hide();
    statusBar()->addWidget(statusText, 1);
    statusBar()->addPermanentWidget(busyIndicator);
    statusBar()->addPermanentWidget(cancelButton);
}

// ---------------------------------------------------------------------------------------------
// Events

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut &&
        (watched == optimizeButton || watched == simulationButton)) {
        // The focus moving to another window or a popup is no focus leaving the button.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            !refusalMovesFocus)
            needInitiation();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (rememberGeometry) QSettings().setValue(QStringLiteral("geometry"), saveGeometry());
    if (windowState.simulationRunning) endSimulation(true);
    if (optimization) {
        optimization.reset();
        ++optimizationId;
        windowState.optimizationRunning = false;
    }
    QMainWindow::closeEvent(event);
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
    showMessage(FromStd(refusal.message));
    QLineEdit* field = fieldOf(refusal.field);
    // The refused action changes nothing: the focus it moves is no focus leaving its button.
    refusalMovesFocus = true;
    field->setFocus(Qt::OtherFocusReason);
    refusalMovesFocus = false;
    field->selectAll();
}

QLineEdit* MainWindow::fieldOf(InputField field) const {
    switch (field) {
        case InputField::MeanDemand:
            return meanDemandEdit;
        case InputField::SdDemand:
            return sdDemandEdit;
        case InputField::LeadTime:
            return leadTimeEdit;
        case InputField::HoldingCost:
            return holdingCostEdit;
        case InputField::PenaltyCost:
            return penaltyCostEdit;
        case InputField::BaseStockLevel:
            return policyTable->parameterField(PolicyKind::BaseStock);
        case InputField::OrderQuantity:
            return policyTable->parameterField(PolicyKind::OrderQuantity);
        case InputField::TargetP3:
            return policyTable->parameterField(PolicyKind::FixedP3);
        case InputField::SimulationLength:
            return lengthEdit;
        case InputField::SimulationSpeed:
            return speedEdit;
    }
    return meanDemandEdit;
}

std::optional<InputRefusal> MainWindow::readField(InputField field, Real& value) const {
    const std::string text = fieldOf(field)->text().toStdString();
    if (auto refusal = RefuseFieldText(field, text)) return refusal;
    value = ReadNumber(text);
    return std::nullopt;
}

void MainWindow::endWork() {
    if (optimization) {
        cancelOptimization();
    } else if (windowState.simulationRunning) {
        endSimulation(true);
    }
}

void MainWindow::needInitiation() { windowState.needsInitiation = true; }

void MainWindow::bitBtn2Click() { close(); }

// ---------------------------------------------------------------------------------------------
// The period-by-period experiment

std::optional<InputRefusal> MainWindow::readExperimentInputs(ModelInputs& inputs) const {
    if (auto refusal = readOptimizationInputs(inputs)) return refusal;
    if (auto refusal = readField(InputField::BaseStockLevel, inputs.baseStockLevel)) return refusal;
    if (auto refusal = readField(InputField::OrderQuantity, inputs.orderQuantity)) return refusal;
    if (auto refusal = readField(InputField::TargetP3, inputs.targetP3)) return refusal;
    return RefuseExperimentInputs(inputs);
}

void MainWindow::button4Click() {
    statusText->clear();
    ModelInputs inputs;
    if (const auto refusal = readExperimentInputs(inputs)) {
        refuse(*refusal);
        return;
    }
    ClearFloatingPointFaults();
    Experiment experiment = InitiateExperiment(inputs);
    if (const auto fault = FloatingPointFault()) {
        showMessage(FromStd(*fault));
        return;
    }
    windowState.experiment = std::move(experiment);
    traceCsv.clear();
    windowState.needsInitiation = false;
    resetExperimentDisplay(*windowState.experiment);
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
    if (outcome.fault) {
        showMessage(FromStd(*outcome.fault));
        return false;
    }
    return true;
}

void MainWindow::button3Click() {
    statusText->clear();
    if (windowState.needsInitiation || !windowState.experiment) {
        showMessage(tr("Initiate system first"));
        return;
    }
    advanceAndShow();
}

void MainWindow::button2Click() {
    if (windowState.simulationRunning) {
        endSimulation(true);
        return;
    }
    statusText->clear();
    if (windowState.needsInitiation || !windowState.experiment) {
        showMessage(tr("Initiate system first"));
        return;
    }
    Real length = 0;
    Real speed = 0;
    std::optional<InputRefusal> refusal = readField(InputField::SimulationLength, length);
    if (!refusal) refusal = readField(InputField::SimulationSpeed, speed);
    if (!refusal) refusal = RefuseSimulationSpeed(speed);
    if (refusal) {
        refuse(*refusal);
        return;
    }
    windowState.simulationRunning = true;
    windowState.simulationPeriods = RunPeriods(length, std::numeric_limits<std::int32_t>::max());
    windowState.simulationDone = 0;
    windowState.simulationPauseMs = static_cast<int>(PauseMilliseconds(speed));
    simulationButton->setText(tr("Stop simulation"));
    simulationButton->setToolTip(tr("Ends the automatic simulation now"));
    setControlsEnabled(false);
    statusText->setText(tr("Automatic simulation: %1 periods").arg(windowState.simulationPeriods));
    // Every period returns to the event loop, which repaints the window before the pause.
    simulationTimer->start(0);
}

void MainWindow::simulationStep() {
    if (!windowState.simulationRunning) return;
    const bool sound = advanceAndShow();
    ++windowState.simulationDone;
    statusText->setText(tr("Automatic simulation: period %1 of %2")
                            .arg(windowState.simulationDone)
                            .arg(windowState.simulationPeriods));
    if (!sound) {
        // A fault leaves the experiment where it stopped, still initiated.
        endSimulation(false);
    } else if (windowState.simulationDone >= windowState.simulationPeriods) {
        endSimulation(true);
    } else {
        simulationTimer->start(windowState.simulationPauseMs);
    }
}

void MainWindow::endSimulation(bool finished) {
    simulationTimer->stop();
    windowState.simulationRunning = false;
    simulationButton->setText(tr("Simulation"));
    simulationButton->setToolTip(tr("Automatic simulation over simulation length"));
    setControlsEnabled(true);
    statusText->setText(tr("Automatic simulation ended after %1 of %2 periods.")
                            .arg(windowState.simulationDone)
                            .arg(windowState.simulationPeriods));
    if (finished) needInitiation();
}

void MainWindow::setControlsEnabled(bool enabled) {
    // Disabling the control with the focus would pass the focus on along the tab order, as far as
    // "Stop", where the next Space or Enter would close the window. The focus waits on the control
    // that ends the work instead and comes back when the work ends.
    if (!enabled) {
        focusBeforeWork = QApplication::focusWidget();
        QWidget* holder = windowState.simulationRunning ? static_cast<QWidget*>(simulationButton)
                                                        : static_cast<QWidget*>(cancelButton);
        if (focusBeforeWork && isAncestorOf(focusBeforeWork) && focusBeforeWork != holder)
            holder->setFocus(Qt::OtherFocusReason);
    }
    for (QLineEdit* field :
         {meanDemandEdit, sdDemandEdit, leadTimeEdit, holdingCostEdit, penaltyCostEdit})
        field->setEnabled(enabled);
    policyTable->setParametersEnabled(enabled);
    for (QLineEdit* field : {lengthEdit, speedEdit}) field->setEnabled(enabled);
    for (QPushButton* button : {optimizeButton, initiateButton, nextButton})
        button->setEnabled(enabled);
    simulationButton->setEnabled(enabled || windowState.simulationRunning);
    if (enabled) {
        QWidget* focus = QApplication::focusWidget();
        const bool workControl = !focus || focus == stopButton || focus == cancelButton ||
                                 focus == simulationButton || focus == centralWidget();
        if (workControl) {
            QWidget* back = focusBeforeWork && focusBeforeWork->isEnabled() &&
                                    focusBeforeWork->isVisible() && focusBeforeWork != stopButton
                                ? focusBeforeWork.data()
                                : static_cast<QWidget*>(initiateButton);
            back->setFocus(Qt::OtherFocusReason);
        }
        focusBeforeWork.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// The optimization

std::optional<InputRefusal> MainWindow::readOptimizationInputs(ModelInputs& inputs) const {
    if (auto refusal = readField(InputField::MeanDemand, inputs.meanDemand)) return refusal;
    if (auto refusal = readField(InputField::SdDemand, inputs.sdDemand)) return refusal;
    if (auto refusal = readField(InputField::LeadTime, inputs.leadTime)) return refusal;
    if (auto refusal = readField(InputField::HoldingCost, inputs.holdingCost)) return refusal;
    if (auto refusal = readField(InputField::PenaltyCost, inputs.penaltyCost)) return refusal;
    return std::nullopt;
}

void MainWindow::button1Click() {
    statusText->clear();
    ModelInputs inputs;
    std::optional<InputRefusal> refusal = readOptimizationInputs(inputs);
    if (!refusal) refusal = RefuseOptimizationInputs(inputs);
    if (refusal) {
        refuse(*refusal);
        return;
    }
    if (windowState.checkRunning) return;
    optimizationInputs = inputs;
    lastSearch.reset();
    if (searchViewDialog) searchViewDialog->showNoSearch();
    windowState.optimizationRunning = true;
    busyIndicator->show();
    cancelButton->setEnabled(true);
    cancelButton->show();
    setControlsEnabled(false);
    for (PolicyKind kind : kPolicies)
        staleBeforeOptimization[PolicyIndex(kind)] = policyTable->isStale(kind);
    policyTable->markAllStale();
    statusText->setText(tr("Optimizing the BS policy ..."));

    const int id = ++optimizationId;
    OptimizationTask::Handlers handlers;
    handlers.onResult = [this, id](const PolicyResult& result) {
        if (id == optimizationId) guarded([&] { showOptimizationResult(result); });
    };
    handlers.onProgress = [this, id](const OptimizationProgress& progress) {
        if (id == optimizationId) guarded([&] { showOptimizationProgress(progress); });
    };
    handlers.onFinished = [this, id](const OptimizationOutcome& outcome) {
        if (id == optimizationId) guarded([&] { endOptimization(outcome); });
    };
    optimization = std::make_unique<OptimizationTask>(this, optimizer, inputs, handlers);
}

void MainWindow::showOptimizationResult(const PolicyResult& result) {
    // The parameter fields are model inputs: a new text there marks the experiment as needing
    // initiation through their change events, the same text does not.
    policyTable->showResult(result);
    if (!result.note.empty())
        statusText->setText(tr("%1 policy: %2").arg(NameOf(result.kind), FromStd(result.note)));
}

void MainWindow::showOptimizationProgress(const OptimizationProgress& progress) {
    statusText->setText(tr("Optimizing the %1 policy: evaluation run %2")
                            .arg(NameOf(progress.policy))
                            .arg(progress.evaluationRuns));
}

void MainWindow::endOptimization(const OptimizationOutcome& outcome) {
    const std::unique_ptr<OptimizationTask> finished = std::move(optimization);
    ++optimizationId;
    for (const PolicyResult& result : outcome.results) showOptimizationResult(result);
    // A row the optimization did not renew keeps its figures as they were before it.
    for (PolicyKind kind : kPolicies) {
        const bool renewed = std::any_of(outcome.results.begin(), outcome.results.end(),
                                         [kind](const PolicyResult& r) { return r.kind == kind; });
        if (!renewed && !staleBeforeOptimization[PolicyIndex(kind)]) policyTable->markCurrent(kind);
    }
    windowState.optimizationRunning = false;
    if (!outcome.results.empty()) lastOptimization = LastOptimization{optimizationInputs, outcome};
    if (!outcome.fault && !outcome.cancelled && outcome.results.size() == kPolicyCount) {
        lastSearch = FinishedSearch{optimizationInputs, outcome.results, std::nullopt};
        if (searchViewDialog) searchViewDialog->showSearch(optimizationInputs, outcome.results);
    }
    // The controls first: hiding the focused "Cancel optimization" would pass the focus on.
    setControlsEnabled(true);
    busyIndicator->hide();
    cancelButton->hide();

    QStringList notes;
    for (const PolicyResult& result : outcome.results)
        if (!result.note.empty())
            notes << tr("%1 policy: %2").arg(NameOf(result.kind), FromStd(result.note));
    QString summary = outcome.fault       ? tr("Optimization ended by a fault.")
                      : outcome.cancelled ? tr("Optimization cancelled.")
                                          : tr("Optimization finished.");
    if (!notes.isEmpty()) summary += QLatin1Char(' ') + notes.join(QStringLiteral("; "));
    statusText->setText(summary);
    if (outcome.fault) showMessage(FromStd(*outcome.fault));
}

void MainWindow::cancelOptimization() {
    if (!optimization) return;
    optimization->cancel();
    // Disabled, the button would pass the focus on along the tab order, as far as "Stop".
    if (cancelButton->hasFocus()) centralWidget()->setFocus(Qt::OtherFocusReason);
    cancelButton->setEnabled(false);
    statusText->setText(tr("Cancelling the optimization ..."));
}

// ---------------------------------------------------------------------------------------------
// The searches of the last optimization, its cost grid and its out-of-sample check

void MainWindow::openSearchView() {
    if (!searchViewDialog) {
        searchViewDialog = new SearchView(this);
        connect(searchViewDialog, &SearchView::gridRequested, this,
                [this] { guarded([this] { evaluateCostGrid(); }); });
        if (lastSearch) {
            searchViewDialog->showSearch(lastSearch->inputs, lastSearch->results);
            if (lastSearch->grids) searchViewDialog->showGrids(*lastSearch->grids);
        }
    }
    searchViewDialog->show();
    searchViewDialog->raise();
    searchViewDialog->activateWindow();
}

std::optional<int> MainWindow::askCount(
    const QString& title, const QString& label, const QString& text, const char* name,
    const std::function<std::optional<std::string>(Real)>& validate) {
    const std::optional<QString> typed = countPrompt(title, label, text);
    if (!typed) return std::nullopt;
    const std::string count = typed->toStdString();
    std::optional<std::string> refusal = RefuseCountText(name, count);
    if (!refusal) refusal = validate(ReadNumber(count));
    if (refusal) {
        showMessage(FromStd(*refusal));
        return std::nullopt;
    }
    return static_cast<int>(ReadNumber(count));
}

bool MainWindow::checkMayStart(const QString& optimizeFirst) {
    if (windowState.optimizationRunning || windowState.simulationRunning ||
        windowState.checkRunning)
        return false;
    statusText->clear();
    if (!lastSearch) {
        showMessage(optimizeFirst);
        return false;
    }
    return true;
}

void MainWindow::evaluateCostGrid() {
    if (!checkMayStart(tr("Optimize parameters first: the cost grid lies around the optima of an "
                          "optimization.")))
        return;
    const std::optional<int> intervals =
        askCount(tr("Cost grid"),
                 tr("Grid intervals N: the cost at N + 1 evenly spaced S and Q from the lowest to "
                    "the highest point each search evaluated (2 to %1)")
                     .arg(kMaxGridIntervals),
                 QStringLiteral("40"), "Grid intervals", ValidateGridIntervals);
    if (!intervals) return;
    const FinishedSearch search = *lastSearch;
    const int n = *intervals;
    startCheck(
        tr("Evaluating the cost grid of %1 points around each optimum ...").arg(n + 1),
        [this, search, n](const WorkCallbacks& callbacks) -> std::function<void()> {
            CostGridOutcome outcome =
                EvaluateCostGrids(search.inputs, search.results, n, callbacks);
            return [this, outcome = std::move(outcome)] {
                guarded([&] {
                    if (!finishCheckWithResults(tr("Cost grid"), outcome.fault, outcome.cancelled))
                        return;
                    if (lastSearch) lastSearch->grids = outcome;
                    openSearchView();
                    searchViewDialog->showGrids(outcome);
                    statusText->setText(tr("Cost grid evaluated: %1 points each of S and Q.")
                                            .arg(outcome.intervals + 1));
                });
            };
        });
}

void MainWindow::runOutOfSampleCheck() {
    if (!checkMayStart(tr("Optimize parameters first: the out-of-sample check runs the optima of "
                          "an optimization again.")))
        return;
    const FinishedSearch search = *lastSearch;
    const std::optional<int> replications =
        askCount(tr("Out-of-sample check"),
                 tr("Replications K: each policy runs at its optimum on K further demand sequences "
                    "(2 to %1)")
                     .arg(kMaxReplications),
                 QStringLiteral("20"), "Replications",
                 [&search](Real k) { return ValidateReplications(search.inputs, k); });
    if (!replications) return;
    const int k = *replications;
    startCheck(tr("Running each policy at its optimum on %1 further demand sequences ...").arg(k),
               [this, search, k](const WorkCallbacks& callbacks) -> std::function<void()> {
                   ReplicationOutcome outcome =
                       RunReplications(search.inputs, search.results, k, callbacks);
                   return [this, inputs = search.inputs, outcome = std::move(outcome)] {
                       guarded([&] {
                           if (!finishCheckWithResults(tr("Out-of-sample check"), outcome.fault,
                                                       outcome.cancelled))
                               return;
                           if (!replicationsDialog)
                               replicationsDialog = new ReplicationsDialog(this);
                           replicationsDialog->showOutcome(inputs, outcome);
                           replicationsDialog->show();
                           replicationsDialog->raise();
                           statusText->setText(tr("Out-of-sample check finished: %1 replications.")
                                                   .arg(outcome.replications));
                       });
                   };
               });
}

void MainWindow::startCheck(const QString& label, BackgroundWork::Job job) {
    windowState.checkRunning = true;
    // A dialog of its own that keeps the window from other actions while the work runs; Cancel
    // or Esc ends the work at its next run.
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("CheckProgress"));
    dialog->setWindowTitle(windowTitle());
    dialog->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(label));
    auto* bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("CheckProgressBar"));
    bar->setRange(0, 0);
    layout->addWidget(bar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(dialog, &QDialog::rejected, this, [this] {
        if (!check) return;
        check->cancel();
        statusText->setText(tr("Cancelling ..."));
    });
    checkProgress = dialog;
    check = std::make_unique<BackgroundWork>(
        this, std::move(job),
        [bar = QPointer<QProgressBar>(bar)](int done, int total) {
            if (!bar) return;
            bar->setRange(0, total);
            bar->setValue(done);
        },
        [this](const std::string& error) {
            finishCheck();
            showMessage(FromStd(error));
        });
    dialog->show();
}

void MainWindow::finishCheck() {
    check.reset();
    windowState.checkRunning = false;
    if (checkProgress) {
        checkProgress->hide();
        checkProgress->deleteLater();
    }
}

bool MainWindow::finishCheckWithResults(const QString& work,
                                        const std::optional<std::string>& fault, bool cancelled) {
    finishCheck();
    if (fault) {
        statusText->setText(tr("%1 ended by a fault.").arg(work));
        showMessage(FromStd(*fault));
        return false;
    }
    if (cancelled) {
        statusText->setText(tr("%1 cancelled.").arg(work));
        return false;
    }
    return true;
}

}  // namespace quendar
