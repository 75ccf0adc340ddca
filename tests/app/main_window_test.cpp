#include "app/main_window.h"

#include <QAction>
#include <QChart>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QValueAxis>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/policy_chart.h"
#include "common/number_text.h"
#include "model/scenario.h"
#include "optimization/evaluation.h"

using quendar::MainWindow;
using quendar::PolicyChart;

namespace {

// Ten minutes, as the upper bound for waits on the window's own optimizer. The QTRY macros poll
// and return as soon as the condition holds, so a generous limit costs time only in a run that
// fails.
constexpr int kOptimizationTimeoutMs = 600'000;

// Stands in for the optimizer: reports progress and the BS row, then works until it is cancelled.
struct BlockingOptimizer {
    // Shared, because function() copies it into the closure: the optimizer's copy and the test's
    // copy then refer to one flag, which lives until the last of them is gone. It is atomic
    // because it may be set on another thread than the one that reads it.
    std::shared_ptr<std::atomic<bool>> sawCancel = std::make_shared<std::atomic<bool>>(false);
    quendar::PolicyResult bsResult;

    // Each figure differs from the others, so one written into the wrong field shows. Tests expect
    // them as the window formats them: 700 as "  700.00", 30.25 as "   30.25", 0.9 as "0.900" and
    // 1.1 as "  1.10".
    BlockingOptimizer() {
        bsResult.kind = quendar::PolicyKind::BaseStock;
        bsResult.parameter = 700;
        bsResult.costs = 30.25L;
        bsResult.inventory = 250.5L;
        bsResult.p3 = 0.9L;
        bsResult.orderVolatility = 1.1L;
    }

    // The closure captures copies and not this object, so the window may keep the function
    // independently of the struct's lifetime.
    quendar::Optimizer function() const {
        return [sawCancel = sawCancel, result = bsResult](
                   const quendar::ModelInputs&, const quendar::OptimizationCallbacks& callbacks) {
            // The order is what the tests wait for: progress on BS, the BS row, then progress on
            // FOQ. Once the status line names FOQ, the work has reached the loop below and stays
            // there.
            callbacks.onProgress({quendar::PolicyKind::BaseStock, 1});
            callbacks.onResult(result);
            callbacks.onProgress({quendar::PolicyKind::OrderQuantity, 1});
            // Nothing but a cancellation ends this loop, so a test that starts this optimizer has
            // to cancel it or close the window. The short sleep keeps the wait from occupying a
            // processor.
            while (!callbacks.cancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sawCancel->store(true);
            quendar::OptimizationOutcome outcome;
            outcome.results = {result};
            outcome.cancelled = true;
            return outcome;
        };
    }
};

}  // namespace

// The private slots are the tests, run in the order declared. init() and cleanup() go around every
// data row and not just every function, and a slot whose name ends in _data supplies the rows of
// the test it is named after. A new test therefore has to be declared here, among the slots, to
// run at all.
class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void designTimeTexts_data();
    void designTimeTexts();
    void hints_data();
    void hints();
    void controls();
    void chartsTakeTheExtraRoom();
    void smallWindowScrollsInsteadOfCutting_data();
    void smallWindowScrollsInsteadOfCutting();
    void chartAxesShareOneScale();
    void chartShowsRecentPeriodsOrTheWholeRun();
    void keysRunTheActions_data();
    void keysRunTheActions();
    void copiedTableParsesBack();
    void copiedPanelParsesBack();
    void helpMenuHasGuideAndAbout();
    void scenarioRoundTrip();
    void chartsExportAsPngAndSvg();
    void chartContextMenuOffersSaveAndCopy();
    void traceExportMatchesTheCommandLine();
    void resultsExportParsesBack_data();
    void resultsExportParsesBack();
    void refusedScenarioChangesNothing_data();
    void refusedScenarioChangesNothing();

    void experimentNeedsInitiationAtStart_data();
    void experimentNeedsInitiationAtStart();
    void editsAfterInitiation_data();
    void editsAfterInitiation();
    void focusLeavingButton_data();
    void focusLeavingButton();
    void stopClosesWindow_data();
    void stopClosesWindow();

    void initiationResetsGridsAndCharts_data();
    void initiationResetsGridsAndCharts();
    void longNumbersWidenTheirColumn();
    void averagesAppearAtFifthPeriod();
    void runCoversPeriods_data();
    void runCoversPeriods();
    void runCanBeEndedEarly();
    void runPausesAfterEachPeriod_data();
    void runPausesAfterEachPeriod();
    void refusedInputChangesNothing_data();
    void refusedInputChangesNothing();

    void optimizationWritesRowsAsTheyArrive();
    void optimizationShowsFaultAndNote();
    void optimizationFillsFifteenFields();
    void optimizationCanBeCancelled();
    void cancelEndsALongEvaluationRun();

    void focusNeverLandsOnStop_data();
    void focusNeverLandsOnStop();
    void bothButtonsRefuseNegativeCostsAlike_data();
    void bothButtonsRefuseNegativeCostsAlike();
    void refusalWarnsAndSelectsTheField();
    void staleResultsAreGreyed_data();
    void staleResultsAreGreyed();
    void averagesOfOtherInputsAreGreyed();
    void newOptimizationGreysTheOldRows();
    void averagesOfThePreviousExperimentAreGreyed();
    void newActionClearsTheStatusLine_data();
    void newActionClearsTheStatusLine();
    void outputsAreReadOnlyAndOutOfTheTabOrder_data();
    void outputsAreReadOnlyAndOutOfTheTabOrder();
    void inputFieldsNameTheirUnits_data();
    void inputFieldsNameTheirUnits();

  private:
    // Returns null for an unknown name, after a warning that gives the name. Callers such as
    // type() and click() use the result at once, so that warning is what identifies a renamed
    // control when a test breaks off.
    template <typename T>
    T* child(const QString& name) const {
        T* widget = window->findChild<T*>(name);
        if (!widget) qWarning("no control %s", qPrintable(name));
        return widget;
    }
    QLineEdit* edit(const QString& name) const { return child<QLineEdit>(name); }
    QPushButton* button(const QString& name) const { return child<QPushButton>(name); }
    // The grids are numbered as the charts are: 1 for the BS policy, 2 for FOQ and 3 for FP3.
    QTableWidget* grid(int n) const {
        return child<QTableWidget>(QStringLiteral("StringGrid%1").arg(n));
    }
    PolicyChart* chart(int n) const { return child<PolicyChart>(QStringLiteral("Chart%1").arg(n)); }
    void click(const QString& name) const { QTest::mouseClick(button(name), Qt::LeftButton); }
    void type(const QString& name, const QString& text) const;
    // Series are numbered from 1 to 6 over the three charts, two to a chart, as their object names
    // are.
    int pointCount(int series) const;
    QStringList snapshot() const;
    QString cell(int n, int row, int column) const;

    // Held by pointer so that a test can drop the window or replace it:
    // refusalWarnsAndSelectsTheField works without it, and scenarioRoundTrip loads its file into a
    // second one.
    std::unique_ptr<MainWindow> window;
    // What the window reported since init(), in order. Tests mostly compare the whole list, so an
    // unexpected extra message fails them as a missing one does.
    QStringList messages;
};

void MainWindowTest::initTestCase() {
    // The recent scenarios go to a test folder, not to the user's settings.
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
}

// Runs before every data row, so each starts from the design-time texts without an experiment.
void MainWindowTest::init() {
    messages.clear();
    window = std::make_unique<MainWindow>();
    // Set before any action, because without a sink the window shows a modal message box, which
    // would hold up the click that caused it until somebody closed it.
    window->setMessageSink([this](const QString& text) { messages << text; });
    window->show();
    window->activateWindow();
    // Several tests compare QApplication::focusWidget(), which is null as long as no window of the
    // application is active. Waiting here keeps them from depending on how quickly the window
    // system activates a window.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
}

void MainWindowTest::cleanup() { window.reset(); }

// Replaces the text through key events, as a user would, so the field reports an edit by the user
// and not just a changed text; setText() would give the second alone. With an empty text the
// Delete key still clears the field, which the rows with "" rely on.
void MainWindowTest::type(const QString& name, const QString& text) const {
    QLineEdit* field = edit(name);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// Odd series are inventories and even ones orders. Series 5 and 6 both belong to chart 3, as (5 +
// 1) / 2 = 3 and (6 + 1) / 2 = 3 in whole numbers; 6 is even and so counts the orders.
int MainWindowTest::pointCount(int series) const {
    PolicyChart* c = chart((series + 1) / 2);
    return (series % 2 ? c->inventorySeries() : c->ordersSeries())->count();
}

// A cell that was never filled has no item and reads as empty text, so a comparison fails with a
// readable message where a null pointer would end the program.
QString MainWindowTest::cell(int n, int row, int column) const {
    const QTableWidgetItem* item = grid(n)->item(row, column);
    return item ? item->text() : QString();
}

// Every text the window shows that an action could change, and every chart's points.
QStringList MainWindowTest::snapshot() const {
    // The entries are "name=text", which optimizationCanBeCancelled takes apart again at the
    // equals sign. Tooltips, grey marks and the status line are not part of the snapshot, so tests
    // that care about those check them separately.
    QStringList texts;
    for (const QLineEdit* field : window->findChildren<QLineEdit*>())
        texts << field->objectName() + "=" + field->text();
    for (int n = 1; n <= 3; ++n) {
        // The number of columns has its own entry, so that an added or removed column shows even
        // where its cells are empty.
        texts << QStringLiteral("columns%1=%2").arg(n).arg(grid(n)->columnCount());
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < grid(n)->columnCount(); ++column)
                texts << QStringLiteral("grid%1(%2,%3)=%4")
                             .arg(n)
                             .arg(row)
                             .arg(column)
                             .arg(cell(n, row, column));
        for (QLineSeries* series : {chart(n)->inventorySeries(), chart(n)->ordersSeries()})
            for (const QPointF& point : series->points())
                texts << series->objectName() +
                             QStringLiteral("(%1)=%2").arg(point.x()).arg(point.y());
    }
    // Sorted because the lists are compared position by position, and the result should not hinge
    // on the order in which the window lists its children.
    texts.sort();
    return texts;
}

// ---------------------------------------------------------------------------------------------
// The window as designed

void MainWindowTest::designTimeTexts_data() {
    // The texts are compared character by character, so "717.3" and "717.30" would count as
    // different here although they are the same number.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("E[D]") << "Edit1"
                          << "100";
    QTest::newRow("s(D)") << "Edit2"
                          << "100";
    QTest::newRow("L") << "Edit3"
                       << "4";
    QTest::newRow("h") << "Edit9"
                       << "1";
    QTest::newRow("p") << "Edit10"
                       << "19";
    QTest::newRow("S") << "Edit4"
                       << "717.3";
    QTest::newRow("Q") << "Edit5"
                       << "83.53";
    QTest::newRow("P3") << "Edit6"
                        << "0.913";
    QTest::newRow("length") << "Edit33"
                            << "200";
    QTest::newRow("speed") << "Edit34"
                           << "1";
    // Two samples of the output fields, which have no figure before the first experiment or
    // optimization.
    QTest::newRow("average costs") << "Edit7"
                                   << "";
    QTest::newRow("FP3 volatility result") << "Edit26"
                                           << "";
    QTest::newRow("optimize") << "Button1"
                              << "Optimize parameters";
    QTest::newRow("initiate") << "Button4"
                              << "Initiate experiment";
    QTest::newRow("next") << "Button3"
                          << "Next period";
    QTest::newRow("simulation") << "Button2"
                                << "Simulation";
    QTest::newRow("stop") << "BitBtn2"
                          << "Stop";
}

void MainWindowTest::designTimeTexts() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QWidget* control = child<QWidget>(name);
    QVERIFY(control);
    // Reading the text as a property lets one test serve fields and buttons alike, without a cast
    // to either class.
    QCOMPARE(control->property("text").toString(), text);
}

void MainWindowTest::hints_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    // How many labels or buttons carry both the text and the hint. Texts repeated in the three
    // policy panels count 3. Text alone does not identify a control: "P3" occurs once without a
    // hint and once with one, and the two have separate rows.
    QTest::addColumn<int>("count");
    QTest::newRow("E[D]") << "E[D]"
                          << "Average demand per review period" << 1;
    QTest::newRow("s(D)") << "s(D)"
                          << "Standard deviation demand per review period" << 1;
    QTest::newRow("L") << "L"
                       << "Lead time in review periods" << 1;
    QTest::newRow("h") << "h"
                       << "Holding cost per item on stock at end of period" << 1;
    QTest::newRow("p") << "p"
                       << "Penalty cost per item lost" << 1;
    QTest::newRow("parameter") << "Policy parameter"
                               << "Optimal parameter according to simulation-based optimization"
                               << 1;
    QTest::newRow("Q") << "Q"
                       << "" << 1;
    QTest::newRow("small P3") << "P3"
                              << "" << 1;
    QTest::newRow("costs") << "Costs"
                           << "Average sum of holding and penalty costs per period" << 1;
    QTest::newRow("inventory") << "Inventory"
                               << "Average inventory at end of period" << 1;
    QTest::newRow("P3") << "P3"
                        << "Non-stockout probability at end of period" << 1;
    QTest::newRow("volatility") << "Order volatility"
                                << "Coefficient of variation of replenishment orders" << 1;
    QTest::newRow("length") << "Simulation length"
                            << "" << 1;
    QTest::newRow("speed") << "Simulation speed"
                           << "" << 1;
    QTest::newRow("BS row") << "Base stock policy"
                            << "" << 1;
    QTest::newRow("FOQ row") << "Fixed order quantity policy"
                             << "" << 1;
    // Found twice because the table row and the panel have the same text. The other two policies
    // are written with different capitals in the two places ("Base stock policy", "Base Stock
    // policy"), so each spelling is found once.
    QTest::newRow("FP3 row") << "Fixed P3 policy"
                             << "" << 2;
    QTest::newRow("BS panel") << "Base Stock policy"
                              << "" << 1;
    QTest::newRow("FOQ panel") << "Fixed Order Quantity policy"
                               << "" << 1;
    QTest::newRow("average costs") << "Average costs"
                                   << "Average costs until current period" << 3;
    QTest::newRow("average inventory") << "Average inventory"
                                       << "Average inventory until current period" << 3;
    QTest::newRow("satisfied") << " Sat. demand (%)"
                               << "Percentage lost demand until current period" << 3;
    QTest::newRow("panel volatility")
        << "Order volatility"
        << "Coefficient of variation of repelnishment orders until current period" << 3;
    QTest::newRow("outstanding")
        << "Outstanding orders"
        << "Replenishment orders outstanding at the start of the current period" << 3;
    QTest::newRow("optimize button")
        << "Optimize parameters"
        << "Simulation-based optimization of the policy parameters" << 1;
    QTest::newRow("initiate button")
        << "Initiate experiment"
        << "Initiates a period-by-period simulation of the policies" << 1;
    QTest::newRow("next button") << "Next period"
                                 << "Moves simulation to next period" << 1;
    QTest::newRow("simulation button") << "Simulation"
                                       << "Automatic simulation over simulation length" << 1;
    QTest::newRow("stop button") << "Stop"
                                 << "Stop working with the tool" << 1;
}

void MainWindowTest::hints() {
    QFETCH(QString, text);
    QFETCH(QString, hint);
    QFETCH(int, count);
    int found = 0;
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        // Limits the count to labels and buttons; line edits have a text property too and could
        // otherwise match by their content.
        const bool labelled =
            qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget);
        if (labelled && widget->property("text").toString() == text && widget->toolTip() == hint)
            ++found;
    }
    // An exact count, so a control that appears once too often fails the test as well as one that
    // is missing.
    QCOMPARE(found, count);
}

void MainWindowTest::controls() {
    QCOMPARE(window->windowTitle(), QStringLiteral("Quendar model"));
    // The other tests address controls by these numbers, so the loops require the numbering to be
    // free of gaps: 34 edits and 35 static texts.
    for (int n = 1; n <= 34; ++n) QVERIFY(edit(QStringLiteral("Edit%1").arg(n)));
    for (int n = 1; n <= 35; ++n) QVERIFY(child<QLabel>(QStringLiteral("StaticText%1").arg(n)));

    const char* titles[] = {"BS policy", "FOQ policy", "FP3 policy"};
    for (int n = 1; n <= 3; ++n) {
        QTableWidget* g = grid(n);
        QVERIFY(g);
        QCOMPARE(g->rowCount(), 2);
        QCOMPARE(g->columnCount(), 6);
        // One column and one row stand as samples for the grid. 45 is also the width that
        // longNumbersWidenTheirColumn expects a column to return to.
        QCOMPARE(g->columnWidth(3), 45);
        QCOMPARE(g->rowHeight(1), 18);

        PolicyChart* c = chart(n);
        QVERIFY(c);
        QCOMPARE(c->chart()->title(), QString(titles[n - 1]));
        QLineSeries* inventory = c->inventorySeries();
        QLineSeries* orders = c->ordersSeries();
        // Chart n owns the series 2n - 1 and 2n, so chart 3 has Series5 and Series6. pointCount()
        // depends on the same numbering.
        QCOMPARE(inventory->objectName(), QStringLiteral("Series%1").arg(2 * n - 1));
        QCOMPARE(orders->objectName(), QStringLiteral("Series%1").arg(2 * n));
        QCOMPARE(inventory->name(), QStringLiteral("Inventory"));
        QCOMPARE(orders->name(), QStringLiteral("Orders"));
        QCOMPARE(inventory->color(), QColor(Qt::red));
        QCOMPARE(orders->color(), QColor(Qt::darkGreen));
        QCOMPARE(inventory->count(), 0);
        QCOMPARE(c->timeAxis()->titleText(), QStringLiteral("Period"));
        // Just the end of the title is checked, because the part before the unit comes and goes
        // with the height of the chart, as chartsTakeTheExtraRoom shows.
        QVERIFY(c->inventoryAxis()->titleText().endsWith("items"));
        QVERIFY(c->ordersAxis()->titleText().endsWith("items"));
        QCOMPARE(c->timeAxis()->alignment(), Qt::AlignBottom);
        QCOMPARE(c->inventoryAxis()->alignment(), Qt::AlignLeft);
        QCOMPARE(c->ordersAxis()->alignment(), Qt::AlignRight);
        // Each line must hang on its own vertical axis. The two axes show equal ranges, so a line
        // attached to the wrong one would look right and go unnoticed.
        QVERIFY(inventory->attachedAxes().contains(c->inventoryAxis()));
        QVERIFY(orders->attachedAxes().contains(c->ordersAxis()));
    }
}

// Resizes the window from its design size to a larger one, a short one and a larger one again, and
// checks that the charts take up the room while the fields keep their width.
void MainWindowTest::chartsTakeTheExtraRoom() {
    window->resize(1126, 855);  // the design size, where nothing scrolls
    // The window system may apply a resize later, so the test waits for it before it takes the
    // sizes to compare with.
    QTRY_COMPARE(window->size(), QSize(1126, 855));
    const QSize chartBefore = chart(1)->size();
    const int fieldBefore = edit("Edit7")->width();
    window->resize(window->width() + 200, window->height() + 150);
    // All of the 200 extra pixels have to reach the chart, since the fields beside it do not grow.
    // The exact sum would also show a layout that shares them out.
    QTRY_COMPARE(chart(1)->width(), chartBefore.width() + 200);
    // Tall enough, the vertical axes name the line and the unit; short, only the unit.
    QTRY_COMPARE(chart(1)->inventoryAxis()->titleText(), QStringLiteral("Inventory, items"));
    QCOMPARE(chart(1)->ordersAxis()->titleText(), QStringLiteral("Orders, items"));
    window->resize(1126, 560);
    QTRY_COMPARE(chart(1)->inventoryAxis()->titleText(), QStringLiteral("items"));
    QCOMPARE(chart(1)->ordersAxis()->titleText(), QStringLiteral("items"));
    window->resize(1126 + 200, 855 + 150);
    // Of the 150 extra pixels in height at least 40 must go to this chart; the charts need not
    // take it all, so this is a lower bound where the width has an exact value.
    QTRY_VERIFY(chart(1)->height() >= chartBefore.height() + 40);
    QCOMPARE(edit("Edit7")->width(), fieldBefore);
}

// ---------------------------------------------------------------------------------------------
// When the experiment needs initiation

void MainWindowTest::experimentNeedsInitiationAtStart_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("next period") << "Button3";
    QTest::newRow("simulation") << "Button2";
}

// Both buttons need an experiment, and a new window has none. The click must give the one message
// and leave texts, grids and charts as they were.
void MainWindowTest::experimentNeedsInitiationAtStart() {
    QFETCH(QString, name);
    const QStringList before = snapshot();
    click(name);
    QCOMPARE(messages, QStringList{"Initiate system first"});
    QCOMPARE(snapshot(), before);
    QVERIFY(!window->state().simulationRunning);
}

// Each row edits one field after the initiation and says whether the experiment is then out of
// date. Model inputs and policy parameters make it so; fields that steer just the automatic run,
// and outputs, do not.
void MainWindowTest::editsAfterInitiation_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("typed");  // typed by a user, else written by the program
    QTest::addColumn<bool>("needsInitiation");
    QTest::newRow("E[D]") << "Edit1"
                          << "120" << true << true;
    QTest::newRow("s(D)") << "Edit2"
                          << "90" << true << true;
    QTest::newRow("L") << "Edit3"
                       << "3" << true << true;
    QTest::newRow("h") << "Edit9"
                       << "2" << true << true;
    QTest::newRow("p") << "Edit10"
                       << "9" << true << true;
    QTest::newRow("S") << "Edit4"
                       << "700" << true << true;
    QTest::newRow("Q") << "Edit5"
                       << "80" << true << true;
    QTest::newRow("P3") << "Edit6"
                        << "0.9" << true << true;
    // Written with setText() in the form in which an optimization writes its result. A changed
    // parameter ends the experiment no matter who changed it.
    QTest::newRow("S written") << "Edit4"
                               << "  700.00" << false << true;
    // Writing the text that is already there changes nothing, so the experiment stays valid. This
    // keeps a program write of an equal value from costing the user an experiment.
    QTest::newRow("S written unchanged") << "Edit4"
                                         << "717.3" << false << false;
    QTest::newRow("length") << "Edit33"
                            << "50" << true << false;
    QTest::newRow("speed") << "Edit34"
                           << "4" << true << false;
    // Output fields are read-only, so the keys have no effect on them and the experiment has no
    // reason to be initiated again.
    QTest::newRow("output field") << "Edit7"
                                  << "12" << true << false;
    QTest::newRow("result field") << "Edit15"
                                  << "12" << true << false;
}

void MainWindowTest::editsAfterInitiation() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, typed);
    QFETCH(bool, needsInitiation);
    click("Button4");
    if (typed)
        type(name, text);
    else
        edit(name)->setText(text);
    click("Button3");
    QCOMPARE(messages, needsInitiation ? QStringList{"Initiate system first"} : QStringList{});
    // The point count confirms the message: a refused step adds no point, and an accepted one adds
    // exactly the first.
    QCOMPARE(pointCount(1), needsInitiation ? 0 : 1);
}

// Merely moving the focus away from Button1 or Button2 ends the experiment, even if the button was
// not pressed; leaving Button4 or a field does not.
void MainWindowTest::focusLeavingButton_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("needsInitiation");
    QTest::newRow("optimize parameters") << "Button1" << true;
    QTest::newRow("simulation") << "Button2" << true;
    QTest::newRow("initiate experiment") << "Button4" << false;
    QTest::newRow("a field") << "Edit1" << false;
}

void MainWindowTest::focusLeavingButton() {
    QFETCH(QString, name);
    QFETCH(bool, needsInitiation);
    click("Button4");
    child<QWidget>(name)->setFocus(Qt::TabFocusReason);
    // Makes sure that there is a focus to lose. If setFocus() had no effect, the rows that expect
    // no message would pass without testing anything.
    QVERIFY(child<QWidget>(name)->hasFocus());
    click("Button3");  // the click takes the focus first
    QCOMPARE(messages, needsInitiation ? QStringList{"Initiate system first"} : QStringList{});
}

// The column names the button that starts the work to be interrupted, and is empty when the window
// closes with nothing going on.
void MainWindowTest::stopClosesWindow_data() {
    QTest::addColumn<QString>("work");
    QTest::newRow("idle") << "";
    QTest::newRow("during an automatic run") << "Button2";
    QTest::newRow("during an optimization") << "Button1";
}

void MainWindowTest::stopClosesWindow() {
    QFETCH(QString, work);
    BlockingOptimizer optimizer;
    window->setOptimizer(optimizer.function());
    // A million periods, and a speed so high that no pause remains between them (250 / 1000 ms
    // rounds to 0). The run is then still under way when the window is closed.
    type("Edit33", "1000000");
    type("Edit34", "1000");
    click("Button4");
    if (!work.isEmpty()) {
        click(work);
        QVERIFY(window->state().simulationRunning || window->state().optimizationRunning);
    }
    click("BitBtn2");
    QVERIFY(!window->isVisible());
    QVERIFY(!window->state().simulationRunning);
    QVERIFY(!window->state().optimizationRunning);
    // Read at once and not with QTRY, so by the time the click returns the optimizer must already
    // have seen the cancellation: closing may not leave it working behind a closed window. The
    // comparison also requires false in the rows that start no optimization.
    QCOMPARE(optimizer.sawCancel->load(), work == "Button1");
    QVERIFY(messages.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The period-by-period experiment

void MainWindowTest::initiationResetsGridsAndCharts_data() {
    // The header holds the periods in which the outstanding orders were placed, the newest first,
    // one for each period of the lead time. A fractional lead time rounds half to even, so 4.5
    // gives 4 columns while 5.5 gives 6.
    QTest::addColumn<QString>("leadTime");
    QTest::addColumn<QStringList>("header");
    QTest::newRow("design-time 4")
        << "4" << QStringList{"    0.00", "   -1.00", "   -2.00", "   -3.00"};
    QTest::newRow("4.5 rounds to 4")
        << "4.5" << QStringList{"    0.00", "   -1.00", "   -2.00", "   -3.00"};
    QTest::newRow("5.5 rounds to 6") << "5.5" << QStringList{"    0.00", "   -1.00", "   -2.00",
                                                             "   -3.00", "   -4.00", "   -5.00"};
    QTest::newRow("1") << "1" << QStringList{"    0.00"};
}

void MainWindowTest::initiationResetsGridsAndCharts() {
    QFETCH(QString, leadTime);
    QFETCH(QStringList, header);
    // A running experiment with another lead time is replaced as a whole.
    type("Edit3", "2");
    click("Button4");
    click("Button3");
    click("Button3");
    // Confirms that the first experiment has points to lose; otherwise the empty charts checked
    // below would prove nothing.
    QCOMPARE(pointCount(6), 2);

    type("Edit3", leadTime);
    click("Button4");
    QVERIFY(messages.isEmpty());
    QVERIFY(!window->state().needsInitiation);
    for (int n = 1; n <= 3; ++n) {
        // One column more than the lead time, for the captions "t" and "Q" on the left.
        QCOMPARE(grid(n)->columnCount(), header.size() + 1);
        QCOMPARE(cell(n, 0, 0), QStringLiteral("t"));
        QCOMPARE(cell(n, 1, 0), QStringLiteral("Q"));
        for (int j = 1; j <= header.size(); ++j) {
            QCOMPARE(cell(n, 0, j), header[j - 1]);
            // Before the first period, every outstanding order equals the mean demand of 100.
            QCOMPARE(cell(n, 1, j), QStringLiteral("  100.00"));
        }
        QCOMPARE(pointCount(2 * n - 1), 0);
        QCOMPARE(pointCount(2 * n), 0);
        QVERIFY(chart(n)->pointLabels().isEmpty());
    }
}

// A column widens for a number that does not fit and goes back to its standard width when the next
// experiment has shorter ones.
void MainWindowTest::longNumbersWidenTheirColumn() {
    type("Edit1", "1000000");
    type("Edit2", "100000");
    click("Button4");
    QTableWidget* g = grid(1);
    QCOMPARE(cell(1, 1, 1), QStringLiteral("1000000.00"));
    // Strictly wider than the text, because a cell needs some margin around it; at exactly the
    // text's width the number could be cut.
    QVERIFY(g->columnWidth(1) > g->fontMetrics().horizontalAdvance(cell(1, 1, 1)));
    // The caption column keeps its width, so the widening applies to the columns that need it and
    // not to the whole grid.
    QCOMPARE(g->columnWidth(0), 45);

    type("Edit1", "100");
    type("Edit2", "100");
    click("Button4");
    QCOMPARE(g->columnWidth(1), 45);
}

void MainWindowTest::averagesAppearAtFifthPeriod() {
    // The twelve averages, four for each policy in the order BS, FOQ, FP3: costs, inventory,
    // satisfied demand and order volatility.
    const QString averages[] = {"Edit7",  "Edit8",  "Edit27", "Edit28", "Edit11", "Edit12",
                                "Edit29", "Edit30", "Edit13", "Edit14", "Edit31", "Edit32"};
    click("Button4");
    // Periods count from 0, so these four steps are periods 0 to 3. The averages appear with
    // period 4, the fifth.
    for (int period = 0; period < 4; ++period) {
        click("Button3");
        for (const QString& name : averages)
            QVERIFY2(edit(name)->text().isEmpty(), qPrintable(name));
    }
    click("Button3");
    QVERIFY(messages.isEmpty());
    // Leading blanks are allowed because the window pads numbers to a fixed width.
    const QRegularExpression threeDecimals(QStringLiteral("^ *\\d+\\.\\d{3}$"));
    for (const char* name :
         {"Edit7", "Edit8", "Edit27", "Edit11", "Edit12", "Edit29", "Edit13", "Edit14", "Edit31"})
        QVERIFY2(threeDecimals.match(edit(name)->text()).hasMatch(), qPrintable(name));
    QCOMPARE(edit("Edit30")->text(), QStringLiteral("0"));  // FOQ orders never vary
    // The volatilities of BS and FP3 are checked just for being there; the list above with its
    // three decimals leaves them out.
    QVERIFY(!edit("Edit28")->text().isEmpty());
    QVERIFY(!edit("Edit32")->text().isEmpty());

    for (int n = 1; n <= 3; ++n) {
        // After periods 0 to 4 and with a lead time of 4, the orders still outstanding are those
        // of periods 4, 3, 2 and 1. The newest is in column 1 and the oldest in column 4.
        QCOMPARE(cell(n, 0, 1), QStringLiteral("    4.00"));
        QCOMPARE(cell(n, 0, 4), QStringLiteral("    1.00"));
        QCOMPARE(chart(n)->pointLabels(),
                 (QStringList{"     0", "     1", "     2", "     3", "     4"}));
        // A point's x value is its period, so the fifth point, at index 4, lies at 4 and not at 5.
        QCOMPARE(chart(n)->inventorySeries()->at(4).x(), 4.0);
        QCOMPARE(pointCount(2 * n), 5);
    }
    // FOQ orders Q in every period.
    QCOMPARE(cell(2, 1, 1), QStringLiteral("   83.53"));
    QCOMPARE(chart(2)->ordersSeries()->at(0).y(), 83.53);
}

// The length need not be a whole number. A started period is run in full, so 2.5 gives 3, and a
// length of 0 or below still gives one. The length counts from where the experiment stands: 2
// periods by hand and a run of 3 make 5.
void MainWindowTest::runCoversPeriods_data() {
    QTest::addColumn<QString>("length");
    QTest::addColumn<int>("periodsBefore");
    QTest::addColumn<int>("periods");
    QTest::newRow("2.5") << "2.5" << 0 << 3;
    QTest::newRow("0") << "0" << 0 << 1;
    QTest::newRow("-5") << "-5" << 0 << 1;
    QTest::newRow("blanks around 4") << " 4 " << 0 << 4;
    QTest::newRow("continues after 2 periods") << "3" << 2 << 3;
}

void MainWindowTest::runCoversPeriods() {
    QFETCH(QString, length);
    QFETCH(int, periodsBefore);
    QFETCH(int, periods);
    type("Edit33", length);
    type("Edit34", "1000");  // no pause
    click("Button4");
    for (int i = 0; i < periodsBefore; ++i) click("Button3");

    click("Button2");
    // The click returns while the run is still going, since the periods are worked off from the
    // event loop. QTRY_VERIFY below keeps that loop turning until the run ends.
    QVERIFY(window->state().simulationRunning);
    QTRY_VERIFY(!window->state().simulationRunning);
    QVERIFY(messages.isEmpty());
    // The run's end itself marks the experiment as finished, before any focus moves.
    QVERIFY(button("Button2")->hasFocus());
    QVERIFY(window->state().needsInitiation);
    for (int series = 1; series <= 6; ++series)
        QCOMPARE(pointCount(series), periodsBefore + periods);
    // Labels count from 0, so the last one is one less than the number of periods: 2 by hand and 3
    // in the run end at label 4.
    QCOMPARE(chart(3)->pointLabels().last().trimmed().toInt(), periodsBefore + periods - 1);
    QCOMPARE(button("Button2")->text(), QStringLiteral("Simulation"));
    QVERIFY(edit("Edit1")->isEnabled());
    QVERIFY(button("Button3")->isEnabled());

    // A finished run cannot be continued by hand. The refused click must also leave the number of
    // points as it was.
    click("Button3");
    QCOMPARE(messages, QStringList{"Initiate system first"});
    QCOMPARE(pointCount(1), periodsBefore + periods);
}

// Starts a run too long to finish, stops it with the same button, and checks that no period is
// added afterwards and that the controls come back.
void MainWindowTest::runCanBeEndedEarly() {
    type("Edit33", "1000000");
    type("Edit34", "1000");
    click("Button4");
    click("Button2");

    // The button changes its role during a run: it then ends the run, so it has to stay enabled
    // while the inputs and the other actions are locked.
    QCOMPARE(button("Button2")->text(), QStringLiteral("Stop simulation"));
    for (const char* name : {"Edit1", "Edit4", "Edit33", "Edit34"})
        QVERIFY(!edit(name)->isEnabled());
    for (const char* name : {"Button1", "Button3", "Button4"}) QVERIFY(!button(name)->isEnabled());
    QVERIFY(button("Button2")->isEnabled());
    QVERIFY(button("BitBtn2")->isEnabled());

    QTRY_VERIFY(pointCount(1) >= 3);  // the event loop runs between periods
    click("Button2");
    QVERIFY(!window->state().simulationRunning);
    QVERIFY(window->state().needsInitiation);
    const int periods = pointCount(1);
    // Gives a step that was already scheduled the chance to run. If stopping left one behind, the
    // count below would grow by a period.
    QCoreApplication::processEvents();
    QCOMPARE(pointCount(1), periods);
    // The last series of the last chart has as many points as the first, so the run stopped
    // between two periods and not between two policies.
    QCOMPARE(pointCount(6), periods);
    QCOMPARE(button("Button2")->text(), QStringLiteral("Simulation"));
    QVERIFY(button("Button4")->isEnabled());

    click("Button3");
    QCOMPARE(messages, QStringList{"Initiate system first"});
}

// The pause is 250 ms divided by the speed, rounded half to even: 250 / 4 = 62.5 gives 62, and 250
// / 500 = 0.5 gives 0, which is no pause.
void MainWindowTest::runPausesAfterEachPeriod_data() {
    QTest::addColumn<QString>("speed");
    QTest::addColumn<int>("pauseMs");
    QTest::newRow("1") << "1" << 250;
    QTest::newRow("4, half to even") << "4" << 62;
    QTest::newRow("500") << "500" << 0;
}

void MainWindowTest::runPausesAfterEachPeriod() {
    QFETCH(QString, speed);
    QFETCH(int, pauseMs);
    type("Edit34", speed);
    click("Button4");
    click("Button2");
    QCOMPARE(window->state().simulationPauseMs, pauseMs);
    // The length was not typed here, so the run takes the design-time 200 periods.
    QCOMPARE(window->state().simulationPeriods, 200);
    // One period is enough to show that the run advances with the pause in place; then it is
    // stopped, since 200 periods at 250 ms would take 50 seconds.
    QTRY_VERIFY(pointCount(1) >= 1);
    click("Button2");
    QVERIFY(!window->state().simulationRunning);
}

// Each row spoils one field, names the button that has to refuse it and gives the name by which
// the message must call the field.
void MainWindowTest::refusedInputChangesNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("field");  // the field the message names
    QTest::newRow("initiate with E[D] 0") << "Edit1"
                                          << "0"
                                          << "Button4"
                                          << "E[D]";
    QTest::newRow("initiate with s(D) -1") << "Edit2"
                                           << "-1"
                                           << "Button4"
                                           << "s(D)";
    QTest::newRow("initiate with L 0") << "Edit3"
                                       << "0"
                                       << "Button4"
                                       << "L";
    QTest::newRow("initiate with L 1201") << "Edit3"
                                          << "1201"
                                          << "Button4"
                                          << "L";
    // The target has to stay below 1, so 1 itself is the first value refused.
    QTest::newRow("initiate with P3 1") << "Edit6"
                                        << "1"
                                        << "Button4"
                                        << "P3";
    QTest::newRow("run with speed 0") << "Edit34"
                                      << "0"
                                      << "Button2"
                                      << "Simulation speed";
    QTest::newRow("run with speed -2") << "Edit34"
                                       << "-2"
                                       << "Button2"
                                       << "Simulation speed";
    // Zero is refused here by the optimization. The rows with -1 further down cover the values
    // that both buttons turn away.
    QTest::newRow("optimize with h 0") << "Edit9"
                                       << "0"
                                       << "Button1"
                                       << "h";
    QTest::newRow("optimize with p -1") << "Edit10"
                                        << "-1"
                                        << "Button1"
                                        << "p";
    QTest::newRow("optimize with E[D] abc") << "Edit1"
                                            << "abc"
                                            << "Button1"
                                            << "E[D]";
    // Text that is not wholly a number, in every field.
    const struct {
        const char* name;
        const char* text;
        const char* action;
        const char* field;
    } notNumbers[] = {
        {"Edit2", "abc", "Button4", "s(D)"},
        {"Edit2", "", "Button4", "s(D)"},
        {"Edit2", "1,5", "Button1", "s(D)"},
        {"Edit2", "12abc", "Button4", "s(D)"},
        {"Edit1", "-1,5", "Button4", "E[D]"},
        {"Edit3", "4 periods", "Button4", "L"},
        {"Edit9", "1$", "Button1", "h"},
        {"Edit10", "x", "Button4", "p"},
        {"Edit4", "7e", "Button4", "S"},
        {"Edit5", "83,53", "Button4", "Q"},
        {"Edit6", "91%", "Button4", "P3"},
        {"Edit33", "abc", "Button2", "Simulation length"},
        {"Edit33", "", "Button2", "Simulation length"},
        {"Edit34", "fast", "Button2", "Simulation speed"},
    };
    // The name is put together from the row's own data, which keeps the names apart and tells from
    // a failure which button, field and text it was.
    for (const auto& row : notNumbers)
        QTest::addRow("%s with %s \"%s\"", row.action, row.name, row.text)
            << row.name << row.text << row.action << row.field;
    // Values both buttons refuse.
    QTest::newRow("initiate with h -1") << "Edit9"
                                        << "-1"
                                        << "Button4"
                                        << "h";
    QTest::newRow("optimize with h -1") << "Edit9"
                                        << "-1"
                                        << "Button1"
                                        << "h";
    QTest::newRow("initiate with p -1") << "Edit10"
                                        << "-1"
                                        << "Button4"
                                        << "p";
    QTest::newRow("initiate with S -1") << "Edit4"
                                        << "-1"
                                        << "Button4"
                                        << "S";
    QTest::newRow("initiate with Q -0.5") << "Edit5"
                                          << "-0.5"
                                          << "Button4"
                                          << "Q";
    QTest::newRow("initiate with P3 -0.1") << "Edit6"
                                           << "-0.1"
                                           << "Button4"
                                           << "P3";
}

// A refused action must leave no trace: the test fills the window with an experiment and its
// averages first, so that there is something a careless action could damage.
void MainWindowTest::refusedInputChangesNothing() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, action);
    QFETCH(QString, field);
    // Counts calls of the optimizer, which must not start at all. Atomic, because an optimizer may
    // be called from another thread.
    std::atomic<int> optimizations = 0;
    window->setOptimizer([&](const quendar::ModelInputs&, const quendar::OptimizationCallbacks&) {
        ++optimizations;
        return quendar::OptimizationOutcome{};
    });
    click("Button4");
    // Five periods, so that the averages are filled too and take part in the comparison.
    for (int period = 0; period < 5; ++period) click("Button3");
    type(name, text);
    // Read after the typing, because typing into a model input already asks for a new initiation
    // while typing a length or speed does not. The refusal must keep whichever state it finds.
    const bool needsInitiation = window->state().needsInitiation;
    const QStringList before = snapshot();
    // A full copy, compared below with ==, so a change inside the experiment that no control shows
    // would be noticed as well.
    const std::optional<quendar::Experiment> experimentBefore = window->state().experiment;
    QVERIFY(experimentBefore.has_value());

    click(action);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(field + " must"), qPrintable(messages[0]));
    // For text that is no number, the message also quotes what the field reads, so the user can
    // see a stray character.
    if (!quendar::IsWholeNumber(text.toStdString()))
        QVERIFY2(messages[0].contains('"' + text + '"'), qPrintable(messages[0]));
    // After OK the focus is in the offending field, its text selected to be typed over.
    QCOMPARE(QApplication::focusWidget(), edit(name));
    QCOMPARE(edit(name)->selectedText(), text);
    QCOMPARE(snapshot(), before);
    QVERIFY(window->state().experiment == experimentBefore);
    // Clicking the button and then returning the focus to the field moves the focus off the
    // button. Off Button1 or Button2 that would normally end the experiment, but after a refusal
    // it must not.
    QCOMPARE(window->state().needsInitiation, needsInitiation);
    QVERIFY(!window->state().simulationRunning);
    QVERIFY(!window->state().optimizationRunning);
    QCOMPARE(optimizations.load(), 0);
    QVERIFY(button("Button4")->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// The optimization

void MainWindowTest::optimizationWritesRowsAsTheyArrive() {
    // The blocking optimizer holds the window in the middle of an optimization, with one row
    // delivered and two outstanding, for as long as the checks need.
    BlockingOptimizer optimizer;
    window->setOptimizer(optimizer.function());
    click("Button4");
    click("Button1");

    // The BS row arrives while the optimizer still works on FOQ.
    QTRY_COMPARE(edit("Edit4")->text(), QStringLiteral("  700.00"));
    QCOMPARE(edit("Edit15")->text(), QStringLiteral("   30.25"));
    QCOMPARE(edit("Edit18")->text(), QStringLiteral("  250.50"));
    QCOMPARE(edit("Edit21")->text(), QStringLiteral("0.900"));
    QCOMPARE(edit("Edit24")->text(), QStringLiteral("  1.10"));
    // Waits for the progress report that follows the row; it shows that the window keeps taking
    // reports during the work.
    QTRY_VERIFY(child<QLabel>("StatusText")->text().contains("FOQ"));
    QVERIFY(window->state().optimizationRunning);
    // Inputs and actions are locked while the optimizer works, so the figures that arrive belong
    // to the inputs on display. The Stop button stays available to close the window.
    for (const char* name : {"Edit1", "Edit5", "Edit33"}) QVERIFY(!edit(name)->isEnabled());
    for (const char* name : {"Button1", "Button2", "Button3", "Button4"})
        QVERIFY(!button(name)->isEnabled());
    QVERIFY(button("BitBtn2")->isEnabled());

    QPushButton* cancel = button("CancelOptimization");
    QVERIFY(cancel->isVisible());
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_VERIFY(!window->state().optimizationRunning);
    QVERIFY(optimizer.sawCancel->load());
    QVERIFY(!cancel->isVisible());
    // A row that arrived before the cancellation stays. The FOQ parameter keeps its design-time
    // text and its costs stay empty, as that row never came.
    QCOMPARE(edit("Edit4")->text(), QStringLiteral("  700.00"));
    QCOMPARE(edit("Edit5")->text(), QStringLiteral("83.53"));
    QCOMPARE(edit("Edit16")->text(), QString());
    QVERIFY(edit("Edit1")->isEnabled());
    QVERIFY(button("Button1")->isEnabled());
    QVERIFY(messages.isEmpty());

    // The optimization changed a policy parameter, so the experiment initiated before it is out of
    // date.
    click("Button3");
    QCOMPARE(messages, QStringList{"Initiate system first"});
}

// An optimizer may deliver a row and fail afterwards. The row must stay, the fault must be
// reported once, and the note must appear beside its own policy.
void MainWindowTest::optimizationShowsFaultAndNote() {
    window->setOptimizer(
        [](const quendar::ModelInputs&, const quendar::OptimizationCallbacks& callbacks) {
            quendar::PolicyResult result;
            result.kind = quendar::PolicyKind::FixedP3;
            result.parameter = 0.99L;
            result.note = "The condition does not change sign below 1.";
            callbacks.onResult(result);
            quendar::OptimizationOutcome outcome;
            outcome.results = {result};
            outcome.fault = "Floating point overflow";
            return outcome;
        });
    click("Button1");
    QTRY_VERIFY(!window->state().optimizationRunning);
    QCOMPARE(messages, QStringList{"Floating point overflow"});
    QCOMPARE(edit("Edit6")->text(), QStringLiteral("0.990"));
    // The optimizer returned no BS row, so the BS parameter keeps its design-time text.
    QCOMPARE(edit("Edit4")->text(), QStringLiteral("717.3"));
    QCOMPARE(edit("Edit6")->toolTip(),
             QStringLiteral("The condition does not change sign below 1."));
    // The note is shown in three places: the parameter's tooltip, the label of its own policy and
    // the status line. The label of a policy without a note stays hidden.
    QVERIFY(child<QLabel>("FP3Note")->isVisible());
    QVERIFY(!child<QLabel>("BSNote")->isVisible());
    QVERIFY(child<QLabel>("StatusText")->text().contains("does not change sign"));
}

// Runs the window's own optimizer to its end with the design-time inputs, and checks the form of
// the fifteen fields it fills, not their values, apart from one.
void MainWindowTest::optimizationFillsFifteenFields() {
    click("Button4");
    click("Button1");
    QVERIFY(window->state().optimizationRunning);
    // The window keeps answering: progress reports reach it while the optimizer works.
    QTRY_VERIFY_WITH_TIMEOUT(child<QLabel>("StatusText")->text().contains("evaluation run"),
                             kOptimizationTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!window->state().optimizationRunning, kOptimizationTimeoutMs);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));

    const QRegularExpression quantity(QStringLiteral("^ *-?\\d+\\.\\d{2}$"));
    const QRegularExpression probability(QStringLiteral("^ *\\d\\.\\d{3}$"));
    // Checks the format and the least width; a longer number may be wider. A failed check leaves
    // just the lambda, so the remaining fields are still checked, but the framework counts the
    // test as failed.
    const auto expect = [&](const char* name, const QRegularExpression& format, int width) {
        const QString text = edit(name)->text();
        QVERIFY2(format.match(text).hasMatch() && text.size() >= width,
                 qPrintable(QStringLiteral("%1 = '%2'").arg(name, text)));
    };
    for (const char* name :
         {"Edit4", "Edit5", "Edit15", "Edit16", "Edit17", "Edit18", "Edit19", "Edit20"})
        expect(name, quantity, 8);
    for (const char* name : {"Edit6", "Edit21", "Edit22", "Edit23"}) expect(name, probability, 5);
    for (const char* name : {"Edit24", "Edit25", "Edit26"}) expect(name, quantity, 6);
    // A fixed order quantity does not vary, so its volatility is exactly 0, and this field can be
    // compared as text.
    QCOMPARE(edit("Edit25")->text(), QStringLiteral("  0.00"));

    click("Button3");
    QCOMPARE(messages, QStringList{"Initiate system first"});
}

void MainWindowTest::optimizationCanBeCancelled() {
    const QStringList before = snapshot();
    click("Button1");
    // Waits until an evaluation has reported, so the cancellation meets the optimizer at work and
    // not before its start.
    QTRY_VERIFY_WITH_TIMEOUT(child<QLabel>("StatusText")->text().contains("evaluation run"),
                             kOptimizationTimeoutMs);
    QTest::mouseClick(button("CancelOptimization"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->state().optimizationRunning, kOptimizationTimeoutMs);
    QVERIFY(messages.isEmpty());
    // FP3 comes last, long after the cancellation.
    QCOMPARE(edit("Edit6")->text(), QStringLiteral("0.913"));
    QCOMPARE(edit("Edit17")->text(), QString());
    QVERIFY(child<QLabel>("StatusText")->text().contains("cancelled"));
    // Whatever was written is a complete row; nothing outside the policy table changed.
    QStringList after = snapshot();
    // Removes one equal entry for each text from before. What remains in the list are the texts
    // that changed, in their new form.
    for (const QString& text : before) after.removeOne(text);
    for (const QString& text : after) {
        // Takes the number out of an entry: "Edit15=   30.25" gives "Edit15" before the equals
        // sign and 15 after the first four letters. Fields 4 to 6 are the policy parameters and 15
        // to 26 the results; a changed grid or chart entry fails on its name.
        const int number = text.section('=', 0, 0).mid(4).toInt();
        QVERIFY2(text.startsWith("Edit") &&
                     ((number >= 4 && number <= 6) || (number >= 15 && number <= 26)),
                 qPrintable(text));
    }
}

// ---------------------------------------------------------------------------------------------
// Keyboard, messages and stale figures

namespace {

// An optimizer that returns the three rows at once, each with the given costs text.
// Every policy's result at once: parameter 700 (P3 target 0.95), the given costs, inventory
// 250.5, P3 0.9 and order volatility 1.1.
quendar::Optimizer ImmediateOptimizer(quendar::Real costs) {
    // It calls none of the callbacks, so the rows reach the window just through the returned
    // outcome. The window has to fill the table from there as well as from onResult.
    return [costs](const quendar::ModelInputs&, const quendar::OptimizationCallbacks&) {
        quendar::OptimizationOutcome outcome;
        for (quendar::PolicyKind kind : quendar::kPolicies) {
            quendar::PolicyResult result;
            result.kind = kind;
            result.parameter = kind == quendar::PolicyKind::FixedP3 ? 0.95L : 700;
            result.costs = costs;
            result.inventory = 250.5L;
            result.p3 = 0.9L;
            result.orderVolatility = 1.1L;
            outcome.results.push_back(result);
        }
        return outcome;
    };
}

// The result fields by policy (BS, FOQ, FP3) and figure (costs, inventory, P3, order volatility).
// The numbers run down the columns of the table, so the neighbours in a row are three apart.
const char* const kRowOutputs[3][4] = {{"Edit15", "Edit18", "Edit21", "Edit24"},
                                       {"Edit16", "Edit19", "Edit22", "Edit25"},
                                       {"Edit17", "Edit20", "Edit23", "Edit26"}};

// A field on which the property was never set gives an invalid value, which reads as false: a
// field is current until it is marked.
bool IsStale(const QLineEdit* field) { return field->property("stale").toBool(); }

}  // namespace

// Covers both kinds of work, each ended with the Esc key and with a click on the button meant for
// it.
void MainWindowTest::focusNeverLandsOnStop_data() {
    QTest::addColumn<QString>("action");  // the button that starts the work, with the focus
    QTest::addColumn<bool>("escape");     // Esc ends the work, or the button that ends it
    QTest::newRow("optimization, Esc") << "Button1" << true;
    QTest::newRow("optimization, Cancel clicked") << "Button1" << false;
    QTest::newRow("simulation, Esc") << "Button2" << true;
    QTest::newRow("simulation, Stop simulation") << "Button2" << false;
}

void MainWindowTest::focusNeverLandsOnStop() {
    QFETCH(QString, action);
    QFETCH(bool, escape);
    BlockingOptimizer optimizer;
    window->setOptimizer(optimizer.function());
    type("Edit33", "1000000");
    type("Edit34", "1000");
    click("Button4");

    button(action)->setFocus();
    // Space presses the button that has the focus, so the work starts from the keyboard and the
    // focus is on a button about to be disabled.
    QTest::keyClick(button(action), Qt::Key_Space);
    const bool optimizing = action == "Button1";
    QVERIFY(optimizing ? window->state().optimizationRunning : window->state().simulationRunning);
    // Disabling the button with the focus makes Qt hand the focus on to another control. On the
    // Stop button, the next press of Space would close the window, so the focus has to go
    // elsewhere.
    QVERIFY(QApplication::focusWidget() != button("BitBtn2"));
    // Waits until the work has shown a result, then checks the focus again, since writing results
    // could move it too.
    QTRY_VERIFY(optimizing ? edit("Edit15")->text() == "   30.25" : pointCount(1) >= 2);
    QVERIFY(QApplication::focusWidget() != button("BitBtn2"));

    if (escape) {
        QWidget* focus = QApplication::focusWidget();
        // If nothing has the focus at that moment, the key goes to the window itself, so the
        // shortcut is still exercised.
        QTest::keyClick(focus ? focus : window.get(), Qt::Key_Escape);
    } else {
        click(optimizing ? "CancelOptimization" : "Button2");
        QVERIFY(QApplication::focusWidget() != button("BitBtn2"));
    }
    QTRY_VERIFY(!window->state().optimizationRunning && !window->state().simulationRunning);
    // The focus is back on the button that started the work, so a keyboard user can go on from the
    // same place.
    QCOMPARE(QApplication::focusWidget(), button(action));
    QVERIFY(window->isVisible());
    QVERIFY(messages.isEmpty());
}

void MainWindowTest::bothButtonsRefuseNegativeCostsAlike_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("h -1") << "Edit9"
                          << "-1";
    QTest::newRow("p -2.5") << "Edit10"
                            << "-2.5";
}

// Both buttons must apply the same rule in the same words: the two messages are compared with each
// other, not just with an expected part.
void MainWindowTest::bothButtonsRefuseNegativeCostsAlike() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    window->setOptimizer(ImmediateOptimizer(1.00L));
    type(name, text);
    click("Button4");
    click("Button1");
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0], messages[1]);
    QVERIFY2(messages[0].contains("must not be negative"), qPrintable(messages[0]));
    // Neither click may have had an effect: there is no experiment, no optimization runs, and the
    // costs field is empty although this optimizer would have filled it at once.
    QVERIFY(!window->state().experiment);
    QVERIFY(!window->state().optimizationRunning);
    QCOMPARE(edit("Edit15")->text(), QString());
}

// The window's own message box: a warning, and after OK the focus in the refused field.
void MainWindowTest::refusalWarnsAndSelectsTheField() {
    // The fixture's window diverts messages to the sink, so the test needs one without a sink, and
    // drops the other so that the two do not compete for the activation. cleanup() copes with the
    // empty pointer.
    window.reset();
    MainWindow own;
    own.show();
    QVERIFY(QTest::qWaitForWindowActive(&own));
    QLineEdit* sd = own.findChild<QLineEdit*>("Edit2");
    sd->setText("12abc");
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    // The click below does not return before the box is closed. The timer is therefore set first:
    // it fires inside the box's own event loop, notes what the box shows and accepts it.
    QTimer::singleShot(0, &own, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Without a box the lambda leaves the icon at NoIcon, and the comparison after the click
        // reports the failure.
        if (!box) return;
        icon = box->icon();
        text = box->text();
        box->accept();
    });
    QTest::mouseClick(own.findChild<QPushButton*>("Button4"), Qt::LeftButton);
    QCOMPARE(icon, QMessageBox::Warning);
    QCOMPARE(text, QStringLiteral("s(D) must be a number (it reads \"12abc\")."));
    // The focus the window gives back when it is active again.
    QCOMPARE(own.focusWidget(), sd);
    QCOMPARE(sd->selectedText(), QStringLiteral("12abc"));
    QVERIFY(!own.state().experiment);
}

// The demand and the costs affect every policy, so a change greys all three rows. A policy's own
// parameter affects just its own row: S the first, P3 the third.
void MainWindowTest::staleResultsAreGreyed_data() {
    QTest::addColumn<QString>("name");  // the input typed into
    QTest::addColumn<QList<int>>("staleRows");
    QTest::newRow("E[D]") << "Edit1" << QList<int>{0, 1, 2};
    QTest::newRow("h") << "Edit9" << QList<int>{0, 1, 2};
    QTest::newRow("S") << "Edit4" << QList<int>{0};
    QTest::newRow("P3") << "Edit6" << QList<int>{2};
}

void MainWindowTest::staleResultsAreGreyed() {
    QFETCH(QString, name);
    QFETCH(QList<int>, staleRows);
    window->setOptimizer(ImmediateOptimizer(30.25L));
    click("Button1");
    QTRY_VERIFY(!window->state().optimizationRunning);
    for (const auto& row : kRowOutputs)
        for (const char* output : row) QVERIFY(!IsStale(edit(output)));
    // The ordinary hint, kept so that the end of the test can show it is restored once the figures
    // are current again.
    const QString hint = edit("Edit15")->toolTip();

    type(name, "0.5");
    for (int row = 0; row < 3; ++row)
        for (const char* output : kRowOutputs[row]) {
            QLineEdit* field = edit(output);
            // Checks both directions: the rows listed are grey, and the others are not.
            QCOMPARE(IsStale(field), staleRows.contains(row));
            QCOMPARE(field->text().isEmpty(), false);  // the figures stay, greyed
            if (IsStale(field)) {
                QVERIFY2(field->toolTip().contains("other inputs"), qPrintable(field->toolTip()));
                // The property alone would be invisible to the user, so the text colour must
                // differ from the application's normal one as well.
                QVERIFY(field->palette().color(QPalette::Text) !=
                        QApplication::palette().color(QPalette::Text));
            }
        }

    type(name, "1");  // a valid input again, for every field typed into
    click("Button1");
    QTRY_VERIFY(!window->state().optimizationRunning);
    for (const auto& row : kRowOutputs)
        for (const char* output : row) QVERIFY(!IsStale(edit(output)));
    QCOMPARE(edit("Edit15")->toolTip(), hint);
}

// "Cancel optimization" in the middle of an evaluation run far too long to wait for ends the
// optimization through the run's stop flag; the window is as it was before, the earlier figures
// current again.
void MainWindowTest::cancelEndsALongEvaluationRun() {
    window->setOptimizer(ImmediateOptimizer(30.25L));
    click("Button1");
    QTRY_VERIFY(!window->state().optimizationRunning);
    // Taken with the results of the first optimization in place, since the cancelled one has to
    // leave exactly these behind.
    const QStringList before = snapshot();

    // Ten thousand million periods cannot finish within the timeout, so the test passes just if
    // the stop flag reaches into a running evaluation; checking for a cancellation between
    // evaluations would not be enough.
    constexpr quendar::Real kPeriods = 1e10L;
    auto running = std::make_shared<std::atomic<bool>>(false);
    window->setOptimizer([running](const quendar::ModelInputs& inputs,
                                   const quendar::OptimizationCallbacks& callbacks) {
        quendar::EvaluationState state = quendar::MakeEvaluationState(inputs);
        state.levers = quendar::OptimizationLevers::Literal();
        state.measuredPeriods = kPeriods;
        // Hands the window's stop flag to the evaluation, which otherwise would have no way to
        // learn of the cancellation.
        state.stop = callbacks.stop;
        // Set right before the evaluation, so the test cancels an optimizer that has actually been
        // started.
        running->store(true);
        quendar::EvaluateBaseStock(state, 700);
        quendar::OptimizationOutcome outcome;
        // A run that completed would have gone past the last period, so a period still within the
        // range shows that it was ended early.
        outcome.cancelled = state.policy.period <= kPeriods;  // ended early
        return outcome;
    });
    click("Button1");
    QTRY_VERIFY(running->load());
    click("CancelOptimization");
    QTRY_VERIFY_WITH_TIMEOUT(!window->state().optimizationRunning, kOptimizationTimeoutMs);
    QCOMPARE(child<QLabel>("StatusText")->text(), QStringLiteral("Optimization cancelled."));
    QVERIFY(messages.isEmpty());
    QCOMPARE(snapshot(), before);
    for (const auto& row : kRowOutputs)
        for (const char* output : row) QVERIFY(!IsStale(edit(output)));
    QVERIFY(button("Button1")->isEnabled());
}

// An experiment's averages belong to the inputs it was initiated with: a change of any model
// input greys them until a new experiment shows its own.
void MainWindowTest::averagesOfOtherInputsAreGreyed() {
    const char* averages[] = {"Edit7",  "Edit8",  "Edit27", "Edit28", "Edit11", "Edit12",
                              "Edit29", "Edit30", "Edit13", "Edit14", "Edit31", "Edit32"};
    click("Button4");
    // The averages first appear with the fifth period, so fewer steps would leave nothing to grey.
    for (int period = 0; period < 5; ++period) click("Button3");
    for (const char* name : averages) {
        QVERIFY(!edit(name)->text().isEmpty());
        QVERIFY(!IsStale(edit(name)));
    }
    // The second round starts from the new experiment of the first, so it also shows that fields
    // once greyed and renewed can be greyed again.
    for (const char* input : {"Edit3", "Edit5"}) {  // L, and Q of the policy table
        type(input, "2");
        for (const char* name : averages) {
            QVERIFY2(IsStale(edit(name)), name);
            QVERIFY2(edit(name)->toolTip().contains("other inputs"), name);
        }
        // A new initiation alone does not make the averages current; the five periods after it do,
        // because they replace the figures.
        click("Button4");
        for (int period = 0; period < 5; ++period) click("Button3");
        for (const char* name : averages) QVERIFY2(!IsStale(edit(name)), name);
    }
}

// Runs two optimizations in turn with different costs, 12.00 and 30.25, so that the text of a
// field tells which of them wrote it.
void MainWindowTest::newOptimizationGreysTheOldRows() {
    window->setOptimizer(ImmediateOptimizer(12.00L));
    click("Button1");
    QTRY_VERIFY(!window->state().optimizationRunning);
    BlockingOptimizer optimizer;
    window->setOptimizer(optimizer.function());
    click("Button1");
    QTRY_COMPARE(edit("Edit15")->text(), QStringLiteral("   30.25"));
    QVERIFY(!IsStale(edit("Edit15")));  // the new BS row
    // The rows of FOQ and FP3 still show the first optimization while the second is under way.
    // They stay readable but grey until they are replaced.
    for (int row : {1, 2})
        for (const char* output : kRowOutputs[row]) QVERIFY(IsStale(edit(output)));
    QCOMPARE(edit("Edit17")->text(), QStringLiteral("   12.00"));
    // Cancelled, the optimization leaves the rows it did not renew as they were before it.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!window->state().optimizationRunning);
    QCOMPARE(edit("Edit17")->text(), QStringLiteral("   12.00"));
    // The inputs are the same as when the row was computed, so with the new optimization cancelled
    // the old figures are valid again.
    QVERIFY(!IsStale(edit("Edit17")));
}

void MainWindowTest::averagesOfThePreviousExperimentAreGreyed() {
    const char* averages[] = {"Edit7",  "Edit8",  "Edit27", "Edit28", "Edit11", "Edit12",
                              "Edit29", "Edit30", "Edit13", "Edit14", "Edit31", "Edit32"};
    // Before there are any figures, the tooltips say from which period on the averages appear.
    for (const char* name : averages) QVERIFY2(edit(name)->toolTip().contains("period 4"), name);
    click("Button4");
    for (int period = 0; period < 5; ++period) click("Button3");
    const QString costs = edit("Edit7")->text();
    QVERIFY(!costs.isEmpty());
    for (const char* name : averages) QVERIFY(!IsStale(edit(name)));

    click("Button4");
    // The initiation keeps the old averages on display and marks them, so the user can still
    // compare them with the coming ones.
    QCOMPARE(edit("Edit7")->text(), costs);
    for (const char* name : averages) {
        QVERIFY2(IsStale(edit(name)), name);
        QVERIFY(edit(name)->toolTip().contains("previous experiment"));
    }
    // Periods 0 to 3 do not renew the averages, so the old ones stay grey; the next click brings
    // period 4 and fresh figures for all twelve fields.
    for (int period = 0; period < 4; ++period) click("Button3");
    QVERIFY(IsStale(edit("Edit7")));
    click("Button3");
    for (const char* name : averages) {
        QVERIFY2(!IsStale(edit(name)), name);
        QVERIFY(edit(name)->toolTip().contains("period 4"));
    }
}

void MainWindowTest::newActionClearsTheStatusLine_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("initiate") << "Button4";
    QTest::newRow("next period") << "Button3";
    QTest::newRow("optimize") << "Button1";
}

// Leaves "Optimization cancelled." in the status line and checks that the next action, whichever
// it is, takes it away.
void MainWindowTest::newActionClearsTheStatusLine() {
    QFETCH(QString, action);
    BlockingOptimizer optimizer;
    window->setOptimizer(optimizer.function());
    click("Button1");
    QTRY_VERIFY(child<QLabel>("StatusText")->text().contains("FOQ"));
    click("CancelOptimization");
    QTRY_COMPARE(child<QLabel>("StatusText")->text(), QStringLiteral("Optimization cancelled."));
    // Replaced before the action, because the blocking optimizer reports progress at once and
    // could overwrite the text that is to be checked.
    window->setOptimizer(
        [](const quendar::ModelInputs&, const quendar::OptimizationCallbacks& callbacks) {
            // Reports nothing until the window has shown the start of the work.
            while (!callbacks.cancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return quendar::OptimizationOutcome{};
        });
    click(action);
    // Read directly after the click and without waiting, so the action itself must have changed
    // the line.
    const QString status = child<QLabel>("StatusText")->text();
    QVERIFY2(!status.contains("cancelled"), qPrintable(status));
    // This row has started an optimizer that ends just by cancellation, so it has to be stopped
    // before the window goes. The text names BS although nothing has been reported: the window
    // writes it when the work starts.
    if (action == "Button1") {
        QCOMPARE(status, QStringLiteral("Optimizing the BS policy ..."));
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!window->state().optimizationRunning);
    }
}

void MainWindowTest::outputsAreReadOnlyAndOutOfTheTabOrder_data() {
    QTest::addColumn<QString>("name");
    // The twenty-four outputs: the averages are 7, 8, 11 to 14 and 27 to 32, the optimization's
    // results 15 to 26.
    for (int n : {7,  8,  11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                  21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32})
        QTest::addRow("Edit%d", n) << QStringLiteral("Edit%1").arg(n);
}

void MainWindowTest::outputsAreReadOnlyAndOutOfTheTabOrder() {
    QFETCH(QString, name);
    QLineEdit* output = edit(name);
    QVERIFY(output->isReadOnly());
    QCOMPARE(output->focusPolicy(), Qt::NoFocus);
    // The background must differ from that of an input, so the user can see that the field takes
    // no typing.
    QVERIFY(output->palette().color(QPalette::Base) !=
            QApplication::palette().color(QPalette::Base));
    QTest::keyClicks(output, "123");
    QCOMPARE(output->text(), QString());
    // Tab from the first input visits every control that takes the focus, never this one.
    edit("Edit1")->setFocus();
    QWidget* first = QApplication::focusWidget();
    QVERIFY(first);
    // Follows the tab order from the first input until it comes round again. The limit of 60 steps
    // ends the loop if the chain does not lead back to where it began.
    for (int step = 0; step < 60; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != output);
        if (QApplication::focusWidget() == first) break;
    }
}

void MainWindowTest::inputFieldsNameTheirUnits_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit");
    QTest::newRow("E[D]") << "Edit1"
                          << "items per period";
    QTest::newRow("s(D)") << "Edit2"
                          << "items per period";
    QTest::newRow("L") << "Edit3"
                       << "periods";
    QTest::newRow("h") << "Edit9"
                       << "cost per item on stock at the end of a period";
    QTest::newRow("p") << "Edit10"
                       << "cost per item of lost demand";
    QTest::newRow("S") << "Edit4"
                       << "items";
    QTest::newRow("Q") << "Edit5"
                       << "items per period";
    QTest::newRow("P3") << "Edit6"
                        << "from 0 to below 1";
    QTest::newRow("length") << "Edit33"
                            << "Periods";
    QTest::newRow("speed") << "Edit34"
                           << "250 ms";
}

// Just a part of the tooltip is compared, so its wording can change as long as the unit or the
// range stays in it.
void MainWindowTest::inputFieldsNameTheirUnits() {
    QFETCH(QString, name);
    QFETCH(QString, unit);
    QVERIFY2(edit(name)->toolTip().contains(unit), qPrintable(edit(name)->toolTip()));
}

// ---------------------------------------------------------------------------------------------
// Layout and charts

void MainWindowTest::smallWindowScrollsInsteadOfCutting_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("800 x 600") << QSize(800, 600) << true;
    // Leaves 1350 x 728 of the screen for the window. At that width nothing may need scrolling
    // across.
    QTest::newRow("1366 x 768 screen, across") << QSize(1366 - 16, 768 - 40) << false;
}

void MainWindowTest::smallWindowScrollsInsteadOfCutting() {
    QFETCH(QSize, size);
    QFETCH(bool, scrolls);
    window->resize(size);
    QTRY_COMPARE(window->size(), size);
    auto* scroll = child<QScrollArea>("ScrollArea");
    QVERIFY(scroll);
    // Across: the height of a 1366 x 768 screen may need a little vertical scrolling.
    QCOMPARE(scroll->horizontalScrollBar()->maximum() > 0, scrolls);
    // Bounds the vertical scrolling in both cases, so a layout that grows much too tall would not
    // pass unnoticed behind its scroll bar.
    QVERIFY(scroll->verticalScrollBar()->maximum() < (scrolls ? 1000 : 200));
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->isVisible()) continue;
        // The height a wrapped label needs depends on the width it was given, so it is asked for
        // that width. For a label on one line, the size hint is enough.
        const QSize needed = label->wordWrap() ? QSize(label->minimumSizeHint().width(),
                                                       label->heightForWidth(label->width()))
                                               : label->sizeHint();
        QVERIFY2(label->width() >= needed.width() && label->height() >= needed.height(),
                 qPrintable(label->objectName() + ": " + label->text()));
    }
    for (const QPushButton* b : window->findChildren<QPushButton*>()) {
        if (!b->isVisible()) continue;
        QVERIFY2(b->width() >= b->minimumSizeHint().width(), qPrintable(b->objectName()));
        // Positions are relative to the parent, and these controls may have different ones. Both
        // rectangles are therefore mapped into the window before they are compared.
        const QRect area(b->mapTo(window.get(), QPoint(0, 0)), b->size());
        for (const char* name : {"StaticText16", "StaticText17", "Edit33", "Edit34"}) {
            QWidget* other = window->findChild<QWidget*>(name);
            const QRect otherArea(other->mapTo(window.get(), QPoint(0, 0)), other->size());
            QVERIFY2(!area.intersects(otherArea), qPrintable(b->objectName() + " over " + name));
        }
    }
}

void MainWindowTest::chartAxesShareOneScale() {
    // A smaller deviation than the design-time 100 for this chart test; the field is typed before
    // the initiation, which takes it over.
    type("Edit2", "30");
    click("Button4");
    for (int period = 0; period < 12; ++period) click("Button3");
    for (int n = 1; n <= 3; ++n) {
        PolicyChart* c = chart(n);
        // Inventory and orders have separate axes, but equal limits let the two lines be compared
        // by height. The loop below then requires every point to lie within them.
        QCOMPARE(c->inventoryAxis()->min(), c->ordersAxis()->min());
        QCOMPARE(c->inventoryAxis()->max(), c->ordersAxis()->max());
        for (QLineSeries* series : {c->inventorySeries(), c->ordersSeries()})
            for (const QPointF& point : series->points())
                QVERIFY(point.y() >= c->ordersAxis()->min() && point.y() <= c->ordersAxis()->max());
    }
}

void MainWindowTest::chartShowsRecentPeriodsOrTheWholeRun() {
    click("Button4");
    // 250 periods, numbered 0 to 249, are more than the 200 the chart shows at once, so the view
    // has to move.
    for (int period = 0; period < 250; ++period) click("Button3");
    PolicyChart* c = chart(1);
    QCOMPARE(pointCount(1), 250);
    QCOMPARE(c->timeAxis()->min(), 50.0);  // the most recent 200 periods
    QCOMPARE(c->timeAxis()->max(), 249.0);
    auto* slider = child<QScrollBar>("PeriodSlider1");
    // The slider's value is the first period shown. Its maximum is 250 - 200 = 50, and standing
    // there means following the newest period.
    QCOMPARE(slider->maximum(), 50);
    QCOMPARE(slider->value(), 50);

    slider->setValue(10);  // pans back; new periods keep the view where it is
    QCOMPARE(c->timeAxis()->min(), 10.0);
    QCOMPARE(c->timeAxis()->max(), 209.0);
    click("Button3");
    QCOMPARE(c->timeAxis()->min(), 10.0);
    // The step before made 251 periods, so the maximum is now 51. After the next click the last
    // period is 251, and the view ends there again.
    slider->setValue(slider->maximum());  // back at the end, the view follows again
    click("Button3");
    QCOMPARE(c->timeAxis()->max(), 251.0);

    child<QCheckBox>("WholeRun1")->setChecked(true);
    QCOMPARE(c->timeAxis()->min(), 0.0);
    QCOMPARE(c->timeAxis()->max(), 251.0);
    QVERIFY(!slider->isEnabled());
    // Chart 2 was not touched and followed the run: with 252 periods its view starts at 252 - 200
    // = 52.
    QCOMPARE(chart(2)->timeAxis()->min(), 52.0);  // each chart has its own view
}

// ---------------------------------------------------------------------------------------------
// Menus, keys and copying

void MainWindowTest::keysRunTheActions_data() {
    QTest::addColumn<QString>("actionName");
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("optimize") << "OptimizeAction" << QKeySequence(Qt::Key_F5);
    QTest::newRow("initiate") << "InitiateAction" << QKeySequence(Qt::CTRL | Qt::Key_I);
    QTest::newRow("next period") << "NextAction" << QKeySequence(Qt::Key_N);
    QTest::newRow("simulation") << "SimulationAction" << QKeySequence(Qt::Key_F6);
    QTest::newRow("cancel") << "CancelAction" << QKeySequence(Qt::Key_Escape);
}

void MainWindowTest::keysRunTheActions() {
    QFETCH(QString, actionName);
    QFETCH(QKeySequence, keys);
    auto* action = window->findChild<QAction*>(actionName);
    QVERIFY(action);
    QCOMPARE(action->shortcut(), keys);
    window->setOptimizer(ImmediateOptimizer(30.25L));
    type("Edit33", "3");
    type("Edit34", "1000");
    // The focus goes to a button because a line edit would take the letter N as text and the
    // shortcut would not be reached.
    button("Button3")->setFocus();
    // Keys act as their buttons do, the refusals included.
    QTest::keySequence(window.get(), QKeySequence(Qt::CTRL | Qt::Key_I));
    QVERIFY(window->state().experiment.has_value());
    QTest::keySequence(window.get(), keys);
    if (actionName == "OptimizeAction") {
        // The optimization and the simulation finish later in the event loop, so these two
        // branches wait, while the next period is there at once.
        QTRY_COMPARE(edit("Edit15")->text(), QStringLiteral("   30.25"));
    } else if (actionName == "NextAction") {
        QCOMPARE(pointCount(1), 1);
    } else if (actionName == "SimulationAction") {
        QTRY_COMPARE(pointCount(1), 3);
    } else {
        // Initiating again leaves the charts empty, and Esc has nothing to cancel, so neither adds
        // a point.
        QCOMPARE(pointCount(1), 0);
    }
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join("; ")));
    // N typed into a field is text, not "Next period".
    type("Edit33", "N");
    QCOMPARE(edit("Edit33")->text(), QStringLiteral("N"));
}

void MainWindowTest::copiedTableParsesBack() {
    window->setOptimizer(ImmediateOptimizer(30.25L));
    click("Button1");
    QTRY_VERIFY(!window->state().optimizationRunning);
    window->findChild<QAction*>("CopyTableAction")->trigger();
    // The copied text ends its lines with a line break; skipping empty parts leaves the header and
    // one line for each policy.
    const QStringList lines = QGuiApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0].split('\t'), (QStringList{"Policy", "Policy parameter", "Costs", "Inventory",
                                                "P3", "Order volatility"}));
    const char* names[3][5] = {{"Edit4", "Edit15", "Edit18", "Edit21", "Edit24"},
                               {"Edit5", "Edit16", "Edit19", "Edit22", "Edit25"},
                               {"Edit6", "Edit17", "Edit20", "Edit23", "Edit26"}};
    const char* policies[] = {"BS", "FOQ", "FP3"};
    for (int row = 0; row < 3; ++row) {
        const QStringList cells = lines[row + 1].split('\t');
        QCOMPARE(cells.size(), 6);
        QCOMPARE(cells[0], QString(policies[row]));
        for (int column = 0; column < 5; ++column) {
            bool ok = false;
            const double value = cells[column + 1].toDouble(&ok);
            QVERIFY2(ok, qPrintable(cells[column + 1]));
            // Compared as numbers, because the fields pad their texts with blanks that the copied
            // table need not have.
            QCOMPARE(value, edit(names[row][column])->text().trimmed().toDouble());
        }
    }
}

void MainWindowTest::copiedPanelParsesBack() {
    click("Button4");
    for (int period = 0; period < 6; ++period) click("Button3");
    window->findChild<QAction*>("CopyFOQPanelAction")->trigger();
    // Empty parts are kept here, unlike in the test of the table, because the blank line between
    // the averages and the grid is itself checked below.
    const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
    QCOMPARE(lines[0].split('\t'), (QStringList{"Average costs", "Average inventory",
                                                "Sat. demand (%)", "Order volatility"}));
    const QStringList averages = lines[1].split('\t');
    const char* names[] = {"Edit11", "Edit12", "Edit29", "Edit30"};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        QCOMPARE(averages[i].toDouble(&ok), edit(names[i])->text().trimmed().toDouble());
        QVERIFY(ok);
    }
    QCOMPARE(lines[2], QString());
    for (int row = 0; row < 2; ++row) {
        const QStringList cells = lines[3 + row].split('\t');
        QCOMPARE(cells.size(), grid(2)->columnCount());
        QCOMPARE(cells[0], row == 0 ? QStringLiteral("t") : QStringLiteral("Q"));
        for (int column = 1; column < cells.size(); ++column) {
            bool ok = false;
            QCOMPARE(cells[column].toDouble(&ok), cell(2, row, column).trimmed().toDouble());
            QVERIFY(ok);
        }
    }
}

void MainWindowTest::helpMenuHasGuideAndAbout() {
    auto* help = window->findChild<QMenu*>("HelpMenu");
    QVERIFY(help);
    QStringList texts;
    for (const QAction* action : help->actions()) texts << action->text();
    QCOMPARE(texts, (QStringList{"&Guide", "&About"}));
    QCOMPARE(window->findChild<QAction*>("GuideAction")->shortcut(),
             QKeySequence(QKeySequence::HelpContents));
    for (const char* name : {"FileMenu", "EditMenu", "RunMenu"})
        QVERIFY(window->findChild<QMenu*>(name));
}

// ---------------------------------------------------------------------------------------------
// Scenario files

void MainWindowTest::scenarioRoundTrip() {
    QTemporaryDir folder;
    const QString path = folder.filePath("scenario.json");
    // Names and texts belong together by position. Each text differs from the field's design-time
    // text, so a field that is not loaded cannot pass by chance.
    const QStringList names = {"Edit1", "Edit2", "Edit3", "Edit9",  "Edit10",
                               "Edit4", "Edit5", "Edit6", "Edit33", "Edit34"};
    const QStringList texts = {"120", "30.5", "2.5", "2", "9", "500", "110", "0.95", "30", "100"};
    for (int i = 0; i < names.size(); ++i) type(names[i], texts[i]);
    QVERIFY(window->saveScenario(path));
    // No temporary file may be left beside the scenario once the save has succeeded.
    QVERIFY(!QFile::exists(path + ".tmp"));

    // A second window stands for a later start of the program. It needs its own message sink, or a
    // refusal would open a modal box.
    window = std::make_unique<MainWindow>();
    window->setMessageSink([this](const QString& text) { messages << text; });
    QCOMPARE(edit("Edit1")->text(), QStringLiteral("100"));
    QVERIFY(window->openScenario(path));
    for (int i = 0; i < names.size(); ++i) QCOMPARE(edit(names[i])->text(), texts[i]);
    QVERIFY(messages.isEmpty());
    // Loading fills in the inputs but creates no experiment, so the user has to initiate one.
    QVERIFY(window->state().needsInitiation);
    // The file is first among the recent scenarios.
    const QList<QAction*> recent = window->findChild<QMenu*>("RecentMenu")->actions();
    QVERIFY(!recent.isEmpty());
    QCOMPARE(recent.first()->text(), QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

void MainWindowTest::refusedScenarioChangesNothing_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("malformed") << QByteArray("{\"version\": 1, ") << "not a valid JSON object";
    QTest::newRow("other version")
        << QByteArray(R"({"version": 9, "meanDemand": 1})") << "version 9";
    // Starts from a correctly written scenario and changes one value, so the refusal is about that
    // value and not the form of the file. If the writer put the number differently, the
    // replacement would find nothing and the test would fail on a file that opens.
    QByteArray negative =
        QByteArray(quendar::FormatScenario(quendar::DesignTimeScenario()).c_str());
    negative.replace("\"penaltyCost\": 19", "\"penaltyCost\": -19");
    QTest::newRow("refused value") << negative << "p must not be negative";
    QTest::newRow("unreadable") << QByteArray() << "Cannot open";
}

void MainWindowTest::refusedScenarioChangesNothing() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir folder;
    QString path = folder.filePath("scenario.json");
    if (message == "Cannot open") {
        path = folder.filePath("missing.json");
    } else {
        // The block closes the file at its end, so the content is on disk before the window reads
        // it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // An edit that has not been saved, to show that a refused file does not cost the user the
    // current inputs.
    type("Edit1", "150");
    const QStringList before = snapshot();
    QVERIFY(!window->openScenario(path));
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains(message), qPrintable(messages[0]));
    QCOMPARE(snapshot(), before);
    // A failed save leaves the file it would have replaced as it was.
    QFile good(folder.filePath("good.json"));
    QVERIFY(window->saveScenario(good.fileName()));
    // A negative holding cost makes the save fail. Opening the file again must bring back the 1
    // from the first save, which shows that the failed one did not touch it.
    type("Edit9", "-1");
    QVERIFY(!window->saveScenario(good.fileName()));
    QVERIFY(window->openScenario(good.fileName()));
    QCOMPARE(edit("Edit9")->text(), QStringLiteral("1"));
}

// ---------------------------------------------------------------------------------------------
// Export

void MainWindowTest::chartsExportAsPngAndSvg() {
    click("Button4");
    for (int period = 0; period < 10; ++period) click("Button3");
    QTemporaryDir folder;
    PolicyChart* c = chart(2);
    const QString png = folder.filePath("chart.png");
    const QString svg = folder.filePath("chart.svg");
    QVERIFY(c->savePng(png));
    QVERIFY(c->saveSvg(svg));
    const QImage image(png);
    // The picture has the size of the chart on the screen, measured by grabbing the widget at the
    // same moment.
    QCOMPARE(image.size(), c->grab().size());
    QFile file(svg);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(content.contains("<svg"));
    // The title is found as plain text, so the SVG has to keep its text as text and not as
    // outlines.
    QVERIFY(content.contains("FOQ policy"));
    // A folder that does not exist makes the save fail, and the caller must learn of it from the
    // result.
    QVERIFY(!c->savePng(folder.filePath("missing/chart.png")));
}

void MainWindowTest::chartContextMenuOffersSaveAndCopy() {
    // Made without a parent, so the menu belongs to the test and the pointer deletes it.
    std::unique_ptr<QMenu> menu(chart(1)->makeContextMenu(nullptr));
    QStringList names;
    for (const QAction* action : menu->actions()) names << action->objectName();
    QCOMPARE(names, (QStringList{"SavePngAction", "SaveSvgAction", "CopyImageAction"}));
    // Cleared first, so the picture found afterwards can only come from the action.
    QGuiApplication::clipboard()->clear();
    menu->actions()[2]->trigger();
    QCOMPARE(QGuiApplication::clipboard()->image().size(), chart(1)->grab().size());
}

// The window's trace is the command line's, line for line, for the same inputs and periods.
void MainWindowTest::traceExportMatchesTheCommandLine() {
#ifndef QUENDAR_CLI
    QSKIP("built without the command line");
#else
    // The first three periods belong to an experiment that is then replaced. If they stayed in the
    // trace, it would have more lines than the command line's.
    click("Button4");
    for (int period = 0; period < 3; ++period) click("Button3");
    click("Button4");  // a new experiment starts a new trace
    for (int period = 0; period < 7; ++period) click("Button3");
    QTemporaryDir folder;
    const QString path = folder.filePath("trace.csv");
    QVERIFY(window->exportTrace(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray trace = file.readAll();
    QProcess cli;
    // The program is started without inputs and so uses its own defaults; the test therefore
    // leaves the fields at their design-time texts.
    cli.start(QUENDAR_CLI, {"experiment", "--periods", "7", "--csv"});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(trace, cli.readAllStandardOutput());
    // One header line and a line for each of the three policies in each of the seven periods: 1 +
    // 7 * 3 = 22.
    QCOMPARE(trace.count('\n'), 1 + 7 * 3);
#endif
}

void MainWindowTest::resultsExportParsesBack_data() {
    QTest::addColumn<bool>("json");
    QTest::newRow("CSV") << false;
    QTest::newRow("JSON") << true;
}

void MainWindowTest::resultsExportParsesBack() {
    QFETCH(bool, json);
    window->setOptimizer(ImmediateOptimizer(30.25L));
    click("Button1");
    QTRY_VERIFY(!window->state().optimizationRunning);
    QTemporaryDir folder;
    // The name has no extension, so the format can come from the flag alone.
    const QString path = folder.filePath("results");
    QVERIFY(window->exportResults(path, json));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    const char* names[3][5] = {{"Edit4", "Edit15", "Edit18", "Edit21", "Edit24"},
                               {"Edit5", "Edit16", "Edit19", "Edit22", "Edit25"},
                               {"Edit6", "Edit17", "Edit20", "Edit23", "Edit26"}};
    const QStringList policies = {"BS", "FOQ", "FP3"};
    for (int row = 0; row < 3; ++row) {
        QList<double> values;
        if (json) {
            const QJsonObject document = QJsonDocument::fromJson(content).object();
            QVERIFY(document.contains("inputs"));
            const QJsonObject object = document[policies[row]].toObject();
            // The keys are in the order of the columns in names, so both formats fill the list
            // alike and share the comparison below.
            for (const char* key : {"parameter", "costs", "inventory", "p3", "orderVolatility"})
                values << object[key].toDouble();
        } else {
            const QList<QByteArray> lines = content.trimmed().split('\n');
            QCOMPARE(lines.size(), 4);
            const QList<QByteArray> cells = lines[row + 1].split(',');
            QCOMPARE(cells.size(), 6);
            // Starts at 1 because the first cell is the policy's name.
            for (int column = 1; column < 6; ++column) values << cells[column].toDouble();
        }
        for (int column = 0; column < 5; ++column)
            QCOMPARE(values[column], edit(names[row][column])->text().trimmed().toDouble());
    }
    // An export into a missing folder returns false and gives one message. As the count is for the
    // whole test, it also shows that the first export reported nothing.
    QVERIFY(!window->exportResults(folder.filePath("missing/results"), json));
    QCOMPARE(messages.size(), 1);
}

// Supplies main() with a QApplication, which the widgets need, and runs the slots of the class.
// Since the class is declared in a source file and not in a header, the code moc generates for it
// has to be included below.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
