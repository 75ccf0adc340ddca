// The period-by-period experiment and its automatic run: when it needs initiation and the state
// beside the buttons that says so, its grids, averages and charts.

#include <QCheckBox>
#include <QLineSeries>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QValueAxis>
#include <QtTest>

#include "window_test_support.h"

using quendar::PolicyChart;

// Drives a main window through clicks and typed text, then compares its fields, grids, chart
// series and state with expected values. Button4 initiates an experiment, Button3 advances it by
// one period, and Button2 starts an automatic run or, during one, ends it. The tests share the
// fixture's window and its list of collected messages, so a refused step shows up as a message and
// an unchanged number of chart points. Functions ending in _data supply the rows for the test of
// the same name, and each row gets a window of its own.
class WindowExperimentTest : public QObject, public WindowFixture {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void chartAxesShareOneScale();
    void chartShowsRecentPeriodsOrTheWholeRun();
    void experimentNeedsInitiationAtStart_data();
    void experimentNeedsInitiationAtStart();
    void editsAfterInitiation_data();
    void editsAfterInitiation();
    void focusLeavingButton_data();
    void focusLeavingButton();
    void initiationResetsGridsAndCharts_data();
    void initiationResetsGridsAndCharts();
    void longNumbersWidenTheirColumn();
    void averagesAppearAtFifthPeriod();
    void runCoversPeriods_data();
    void runCoversPeriods();
    void runCanBeEndedEarly();
    void runPausesAfterEachPeriod_data();
    void runPausesAfterEachPeriod();
    void figuresOfOtherInputsAreGreyed();
    void averagesOfThePreviousExperimentAreCleared();
    void stateBesideTheButtons();
    void needsInitiationBoxShowsTheWholeTitle();
};

// QtTest calls this once before the first test, so the settings are chosen before init() opens a
// window.
void WindowExperimentTest::initTestCase() { UseTestSettings(); }

// Runs before each test and each data row. If the window fails to open, QtTest skips the test
// function that would have used it.
void WindowExperimentTest::init() { QVERIFY(openWindow()); }

// Runs even after a failed check has returned early from a test, so no experiment or unfinished
// run carries over into the next row.
void WindowExperimentTest::cleanup() { window.reset(); }

// Both ways of moving an experiment forward are tried on a window where nothing has been
// initiated.
void WindowExperimentTest::experimentNeedsInitiationAtStart_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("next period") << "Button3";
    QTest::newRow("simulation") << "Button2";
}

void WindowExperimentTest::experimentNeedsInitiationAtStart() {
    QFETCH(QString, name);
    // Taken before the click, so that the comparison below shows the refusal left everything in
    // the snapshot as it was.
    const QStringList before = snapshot();
    click(name);
    QCOMPARE(messages, QStringList{"Initiate system first"});
    QCOMPARE(snapshot(), before);
    // The message alone would not prove that no run was started behind it.
    QVERIFY(!window->state().simulationRunning);
}

// The rows separate the model inputs and policy parameters, whose change demands a new initiation,
// from the run settings and output fields, whose change does not.
void WindowExperimentTest::editsAfterInitiation_data() {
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
    // A value written by the program counts like a typed one: 700 replaces the 717.3 that was
    // there.
    QTest::newRow("S written") << "Edit4"
                               << "  700.00" << false << true;
    // Writing the value that the field already holds is no change, so the experiment may go on.
    QTest::newRow("S written unchanged") << "Edit4"
                                         << "717.3" << false << false;
    // Length and speed only steer the automatic run; the experiment's figures do not depend on
    // them.
    QTest::newRow("length") << "Edit33"
                            << "50" << true << false;
    QTest::newRow("speed") << "Edit34"
                           << "4" << true << false;
    QTest::newRow("output field") << "Edit7"
                                  << "12" << true << false;
    QTest::newRow("result field") << "Edit15"
                                  << "12" << true << false;
}

// Initiates, makes one edit and asks for the next period. The answer shows whether the edit
// invalidated the experiment.
void WindowExperimentTest::editsAfterInitiation() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, typed);
    QFETCH(bool, needsInitiation);
    click("Button4");
    // In Qt, setText() does not emit textEdited as key presses do, so the two branches reach the
    // window by different signals.
    if (typed)
        type(name, text);
    else
        edit(name)->setText(text);
    click("Button3");
    QCOMPARE(messages, needsInitiation ? QStringList{"Initiate system first"} : QStringList{});
    // A refused step leaves the series empty after initiation; an accepted one adds exactly one
    // point.
    QCOMPARE(pointCount(1), needsInitiation ? 0 : 1);
}

// Leaving Button1 or Button2 invalidates the experiment even though neither was pressed, while
// leaving Button4 or an input field does not.
void WindowExperimentTest::focusLeavingButton_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("needsInitiation");
    QTest::newRow("optimize parameters") << "Button1" << true;
    QTest::newRow("simulation") << "Button2" << true;
    QTest::newRow("initiate experiment") << "Button4" << false;
    QTest::newRow("a field") << "Edit1" << false;
}

void WindowExperimentTest::focusLeavingButton() {
    QFETCH(QString, name);
    QFETCH(bool, needsInitiation);
    click("Button4");
    // Focus is moved without a click, so the button's own action does not run and only the loss of
    // focus is tested.
    child<QWidget>(name)->setFocus(Qt::TabFocusReason);
    // A widget gets the focus only in an active window. Without this check a row could fail, or
    // pass, for that reason alone.
    QVERIFY(child<QWidget>(name)->hasFocus());
    click("Button3");  // the click takes the focus first
    QCOMPARE(messages, needsInitiation ? QStringList{"Initiate system first"} : QStringList{});
}

// The header has one column for each period of the rounded lead time, counting back from 0. Halves
// go to the even neighbour: 4.5 gives 4 columns, 5.5 gives 6.
void WindowExperimentTest::initiationResetsGridsAndCharts_data() {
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

void WindowExperimentTest::initiationResetsGridsAndCharts() {
    QFETCH(QString, leadTime);
    QFETCH(QStringList, header);
    // A running experiment with another lead time is replaced as a whole.
    type("Edit3", "2");
    click("Button4");
    click("Button3");
    click("Button3");
    // Proves that there are points to remove; otherwise the checks for empty series below would
    // hold trivially.
    QCOMPARE(pointCount(6), 2);

    // Typing the lead time only invalidates the old experiment. The grids are rebuilt by the click
    // on Button4 that follows.
    type("Edit3", leadTime);
    click("Button4");
    QVERIFY(messages.isEmpty());
    QVERIFY(!window->state().needsInitiation);
    for (int n = 1; n <= 3; ++n) {
        // The extra column holds the row labels "t" and "Q".
        QCOMPARE(grid(n)->columnCount(), header.size() + 1);
        QCOMPARE(cell(n, 0, 0), QStringLiteral("t"));
        QCOMPARE(cell(n, 1, 0), QStringLiteral("Q"));
        // Before the first period, every outstanding order equals the mean demand of 100, so the
        // pipeline starts full rather than empty.
        for (int j = 1; j <= header.size(); ++j) {
            QCOMPARE(cell(n, 0, j), header[j - 1]);
            QCOMPARE(cell(n, 1, j), QStringLiteral("  100.00"));
        }
        // Chart n owns two of the six series, numbered 2n-1 and 2n: chart 1 has 1 and 2, chart 3
        // has 5 and 6.
        QCOMPARE(pointCount(2 * n - 1), 0);
        QCOMPARE(pointCount(2 * n), 0);
        QVERIFY(chart(n)->pointLabels().isEmpty());
    }
}

// Initiation fits the width of the order columns to their content, in both directions.
void WindowExperimentTest::longNumbersWidenTheirColumn() {
    type("Edit1", "1000000");
    type("Edit2", "100000");
    click("Button4");
    QTableWidget* g = grid(1);
    // The outstanding orders start at the mean demand, so a large E[D] is enough to get a long
    // number without running a period.
    QCOMPARE(cell(1, 1, 1), QStringLiteral("1000000.00"));
    // Strictly wider than the text, because a column of exactly that width would leave no room for
    // the cell's margins.
    QVERIFY(g->columnWidth(1) > g->fontMetrics().horizontalAdvance(cell(1, 1, 1)));
    // The label column keeps the standard width of 45; only columns with long numbers grow.
    QCOMPARE(g->columnWidth(0), 45);

    type("Edit1", "100");
    type("Edit2", "100");
    // The width has to come back to 45 on a new initiation, not stay at the widest number seen so
    // far.
    click("Button4");
    QCOMPARE(g->columnWidth(1), 45);
}

void WindowExperimentTest::averagesAppearAtFifthPeriod() {
    const QString averages[] = {"Edit7",  "Edit8",  "Edit27", "Edit28", "Edit11", "Edit12",
                                "Edit29", "Edit30", "Edit13", "Edit14", "Edit31", "Edit32"};
    click("Button4");
    // These four clicks compute periods 0 to 3, which must leave all twelve fields blank.
    for (int period = 0; period < 4; ++period) {
        click("Button3");
        for (const QString& name : averages)
            QVERIFY2(edit(name)->text().isEmpty(), qPrintable(name));
    }
    click("Button3");
    QVERIFY(messages.isEmpty());
    // Accepts leading blanks, digits and exactly three decimals, such as "  12.345". An empty or
    // negative text does not match.
    const QRegularExpression threeDecimals(QStringLiteral("^ *\\d+\\.\\d{3}$"));
    for (const char* name :
         {"Edit7", "Edit8", "Edit27", "Edit11", "Edit12", "Edit29", "Edit13", "Edit14", "Edit31"})
        QVERIFY2(threeDecimals.match(edit(name)->text()).hasMatch(), qPrintable(name));
    // Edit28, Edit30 and Edit32 are checked apart from the pattern, since a volatility of exactly
    // zero is shown as a bare "0".
    QCOMPARE(edit("Edit30")->text(), QStringLiteral("0"));  // FOQ orders never vary
    QVERIFY(!edit("Edit28")->text().isEmpty());
    QVERIFY(!edit("Edit32")->text().isEmpty());

    for (int n = 1; n <= 3; ++n) {
        // The newest order stands in column 1. After period 4 with a lead time of 4 the header
        // therefore reads 4, 3, 2, 1 from left to right.
        QCOMPARE(cell(n, 0, 1), QStringLiteral("    4.00"));
        QCOMPARE(cell(n, 0, 4), QStringLiteral("    1.00"));
        // Labels are padded to six characters, and there is one for each period computed so far.
        QCOMPARE(chart(n)->pointLabels(),
                 (QStringList{"     0", "     1", "     2", "     3", "     4"}));
        // A point's x value is its period number, so index and x agree while the experiment starts
        // at period 0.
        QCOMPARE(chart(n)->inventorySeries()->at(4).x(), 4.0);
        QCOMPARE(pointCount(2 * n), 5);
    }
    // FOQ orders Q in every period.
    QCOMPARE(cell(2, 1, 1), QStringLiteral("   83.53"));
    // The grid shows the quantity as padded text while the series keeps the number, so both are
    // checked against the same 83.53.
    QCOMPARE(chart(2)->ordersSeries()->at(0).y(), 83.53);
}

// A fraction of a period counts as a whole one, so 2.5 gives 3, and zero or a negative length
// still gives one. The length counts periods added by the run: 2 before and 3 in the run make 5.
void WindowExperimentTest::runCoversPeriods_data() {
    QTest::addColumn<QString>("length");
    QTest::addColumn<int>("periodsBefore");
    QTest::addColumn<int>("periods");
    QTest::newRow("2.5") << "2.5" << 0 << 3;
    QTest::newRow("0") << "0" << 0 << 1;
    QTest::newRow("-5") << "-5" << 0 << 1;
    QTest::newRow("blanks around 4") << " 4 " << 0 << 4;
    QTest::newRow("continues after 2 periods") << "3" << 2 << 3;
}

void WindowExperimentTest::runCoversPeriods() {
    QFETCH(QString, length);
    QFETCH(int, periodsBefore);
    QFETCH(int, periods);
    type("Edit33", length);
    type("Edit34", "1000");  // no pause
    click("Button4");
    // Single steps and the automatic run extend the same experiment, so the run must not start
    // again at period 0.
    for (int i = 0; i < periodsBefore; ++i) click("Button3");

    click("Button2");
    // The click returns while the run is still going; its periods are computed later, from the
    // event loop.
    QVERIFY(window->state().simulationRunning);
    // Keeps the event loop turning until the run ends by itself, or fails when the timeout
    // expires.
    QTRY_VERIFY(!window->state().simulationRunning);
    QVERIFY(messages.isEmpty());
    // The run's end itself marks the experiment as finished, before any focus moves.
    QVERIFY(button("Button2")->hasFocus());
    QVERIFY(window->state().needsInitiation);
    // Each of the six series must have grown by the same number of periods, whichever policy it
    // belongs to.
    for (int series = 1; series <= 6; ++series)
        QCOMPARE(pointCount(series), periodsBefore + periods);
    // Labels count from 0, so 2 earlier periods and a run of 3 end at label 4.
    QCOMPARE(chart(3)->pointLabels().last().trimmed().toInt(), periodsBefore + periods - 1);
    // The caption and the enabled fields show that the window left its running mode without a
    // second click.
    QCOMPARE(button("Button2")->text(), QStringLiteral("Simulation"));
    QVERIFY(edit("Edit1")->isEnabled());
    QVERIFY(button("Button3")->isEnabled());

    click("Button3");
    QCOMPARE(messages, QStringList{"Initiate system first"});
    // The refused click must not add a point to the finished experiment.
    QCOMPARE(pointCount(1), periodsBefore + periods);
}

// A length of a million periods keeps the run from ending by itself while the test looks at the
// locked controls and then stops it.
void WindowExperimentTest::runCanBeEndedEarly() {
    type("Edit33", "1000000");
    type("Edit34", "1000");
    click("Button4");
    click("Button2");

    // The caption is broken over lines to fit the button, so breaks are replaced before comparing.
    // The accessible name must hold the same words without them.
    QCOMPARE(button("Button2")->text().replace('\n', ' '), QStringLiteral("Stop simulation"));
    QCOMPARE(button("Button2")->accessibleName(), QStringLiteral("Stop simulation"));
    // The inputs are locked during a run, so its periods cannot be computed from a mixture of old
    // and new values.
    for (const char* name : {"Edit1", "Edit4", "Edit33", "Edit34"})
        QVERIFY(!edit(name)->isEnabled());
    for (const char* name : {"Button1", "Button3", "Button4"}) QVERIFY(!button(name)->isEnabled());
    // The button that started the run has to stay enabled, as it is also the one that ends it.
    QVERIFY(button("Button2")->isEnabled());
    QVERIFY(button("BitBtn2")->isEnabled());

    QTRY_VERIFY(pointCount(1) >= 3);  // the event loop runs between periods
    click("Button2");
    QVERIFY(!window->state().simulationRunning);
    QVERIFY(window->state().needsInitiation);
    // The count is taken right after the stop and compared again once pending events are handled,
    // which shows that no queued period is still computed.
    const int periods = pointCount(1);
    QCoreApplication::processEvents();
    QCOMPARE(pointCount(1), periods);
    // The first and the last series agree, so the stop did not fall in the middle of a period.
    QCOMPARE(pointCount(6), periods);
    QCOMPARE(button("Button2")->text(), QStringLiteral("Simulation"));
    QVERIFY(button("Button4")->isEnabled());

    click("Button3");
    QCOMPARE(messages, QStringList{"Initiate system first"});
}

// The pause is 250 ms divided by the speed, rounded to whole milliseconds. Speed 4 gives 62.5,
// which goes to the even 62, and speed 500 gives 0.5, which goes to 0.
void WindowExperimentTest::runPausesAfterEachPeriod_data() {
    QTest::addColumn<QString>("speed");
    QTest::addColumn<int>("pauseMs");
    QTest::newRow("1") << "1" << 250;
    QTest::newRow("4, half to even") << "4" << 62;
    QTest::newRow("500") << "500" << 0;
}

void WindowExperimentTest::runPausesAfterEachPeriod() {
    QFETCH(QString, speed);
    QFETCH(int, pauseMs);
    type("Edit34", speed);
    click("Button4");
    click("Button2");
    QCOMPARE(window->state().simulationPauseMs, pauseMs);
    // The length was not edited, so the run takes the 200 periods the field starts with.
    QCOMPARE(window->state().simulationPeriods, 200);
    // Even with the longest pause of these rows, the first period must arrive before the run is
    // stopped.
    QTRY_VERIFY(pointCount(1) >= 1);
    click("Button2");
    QVERIFY(!window->state().simulationRunning);
}

// An experiment's averages belong to the inputs it was initiated with: a change of any model
// input greys them until a new experiment shows its own.
// The averages, orders and charts of an experiment are greyed while an input's value differs from
// the one it was initiated with, whatever the edits that led there.
void WindowExperimentTest::figuresOfOtherInputsAreGreyed() {
    const char* averages[] = {"Edit7",  "Edit8",  "Edit27", "Edit28", "Edit11", "Edit12",
                              "Edit29", "Edit30", "Edit13", "Edit14", "Edit31", "Edit32"};
    // Compares in both directions, so it also fails when something is greyed that should not be. A
    // failed check returns from this lambda only, and the test then continues with its next step.
    const auto expectStale = [&](bool stale, const char* after) {
        for (const char* name : averages) {
            QVERIFY2(IsStale(edit(name)) == stale,
                     qPrintable(QStringLiteral("%1 after %2").arg(name, after)));
            if (stale) QVERIFY2(edit(name)->toolTip().contains("other inputs"), name);
        }
        // Staleness has several visible signs, and they must change together: the grid's property
        // and text colour, the chart's flag and opacity, and the tooltip giving the reason.
        for (int n = 1; n <= 3; ++n) {
            QVERIFY2(grid(n)->property("stale").toBool() == stale, after);
            QVERIFY2(chart(n)->isStale() == stale, after);
            QCOMPARE(chart(n)->chart()->opacity() < 1, stale);
            QCOMPARE(grid(n)->toolTip().contains("other inputs"), stale);
            const QColor text = grid(n)->item(1, 1)->foreground().color();
            QCOMPARE(text == grid(n)->palette().color(QPalette::Disabled, QPalette::Text), stale);
        }
    };
    click("Button4");
    // Averages exist from the fifth period on, so fewer clicks would leave nothing to be greyed.
    for (int period = 0; period < 5; ++period) click("Button3");
    for (const char* name : averages) QVERIFY(!edit(name)->text().isEmpty());
    expectStale(false, "five periods");
    // Each change is followed by its undoing, except the last. "83.530" restores Q because the
    // value counts and not the text; "1,5" counts as a change; the final p of 19.5 is left in
    // place for the new initiation.
    const struct {
        const char* field;
        const char* text;
        bool stale;
    } steps[] = {{"Edit3", "2", true},       {"Edit3", "4", false},  {"Edit5", "2", true},
                 {"Edit5", "83.530", false}, {"Edit2", "1,5", true}, {"Edit2", "100", false},
                 {"Edit10", "19.5", true}};
    for (const auto& step : steps) {
        type(step.field, step.text);
        expectStale(step.stale, qPrintable(QStringLiteral("%1 = %2").arg(step.field, step.text)));
    }
    click("Button4");
    // The new experiment takes p = 19.5 as its own input, so nothing is stale although p never
    // went back to 19.
    expectStale(false, "a new Initiate");
    for (int period = 0; period < 5; ++period) click("Button3");
    expectStale(false, "five periods of the new experiment");
}

// A new experiment clears the averages of the last one: its own come from period 4 on.
void WindowExperimentTest::averagesOfThePreviousExperimentAreCleared() {
    const char* averages[] = {"Edit7",  "Edit8",  "Edit27", "Edit28", "Edit11", "Edit12",
                              "Edit29", "Edit30", "Edit13", "Edit14", "Edit31", "Edit32"};
    // The tooltip explains the empty fields even before the first experiment.
    for (const char* name : averages) QVERIFY2(edit(name)->toolTip().contains("period 4"), name);
    click("Button4");
    for (int period = 0; period < 5; ++period) click("Button3");
    for (const char* name : averages) QVERIFY(!edit(name)->text().isEmpty());

    click("Button4");
    // Empty and not greyed: a cleared field must not keep the mark of the figure it used to show.
    for (const char* name : averages) {
        QVERIFY2(edit(name)->text().isEmpty(), name);
        QVERIFY(!IsStale(edit(name)));
    }
    // Periods 0 to 3 of the second experiment; the count starts again and does not continue from
    // the first.
    for (int period = 0; period < 4; ++period) click("Button3");
    QVERIFY(edit("Edit7")->text().isEmpty());
    click("Button3");
    for (const char* name : averages) {
        QVERIFY2(!edit(name)->text().isEmpty(), name);
        QVERIFY2(!IsStale(edit(name)), name);
        QVERIFY(edit(name)->toolTip().contains("period 4"));
    }
}

void WindowExperimentTest::chartAxesShareOneScale() {
    type("Edit2", "30");
    click("Button4");
    for (int period = 0; period < 12; ++period) click("Button3");
    for (int n = 1; n <= 3; ++n) {
        PolicyChart* c = chart(n);
        // Inventory and orders have separate axis objects, so equal limits have to be kept
        // deliberately for the two curves to be comparable by height.
        QCOMPARE(c->inventoryAxis()->min(), c->ordersAxis()->min());
        QCOMPARE(c->inventoryAxis()->max(), c->ordersAxis()->max());
        // Equal limits are not enough: the common range must also enclose every point of both
        // series.
        for (QLineSeries* series : {c->inventorySeries(), c->ordersSeries()})
            for (const QPointF& point : series->points())
                QVERIFY(point.y() >= c->ordersAxis()->min() && point.y() <= c->ordersAxis()->max());
    }
}

void WindowExperimentTest::chartShowsRecentPeriodsOrTheWholeRun() {
    click("Button4");
    // Gives periods 0 to 249, more than the 200 that a chart shows at once.
    for (int period = 0; period < 250; ++period) click("Button3");
    PolicyChart* c = chart(1);
    QCOMPARE(pointCount(1), 250);
    QCOMPARE(c->timeAxis()->min(), 50.0);  // the most recent 200 periods
    QCOMPARE(c->timeAxis()->max(), 249.0);
    auto* slider = child<QScrollBar>("PeriodSlider1");
    // The slider's value is the first period shown. With 250 periods and 200 visible, it runs from
    // 0 to 50.
    QCOMPARE(slider->maximum(), 50);
    QCOMPARE(slider->value(), 50);

    slider->setValue(10);  // pans back; new periods keep the view where it is
    QCOMPARE(c->timeAxis()->min(), 10.0);
    QCOMPARE(c->timeAxis()->max(), 209.0);
    click("Button3");
    QCOMPARE(c->timeAxis()->min(), 10.0);
    slider->setValue(slider->maximum());  // back at the end, the view follows again
    // This is the 252nd period, number 251. The slider stood at its maximum, so the view moves
    // along with it.
    click("Button3");
    QCOMPARE(c->timeAxis()->max(), 251.0);

    child<QCheckBox>("WholeRun1")->setChecked(true);
    QCOMPARE(c->timeAxis()->min(), 0.0);
    QCOMPARE(c->timeAxis()->max(), 251.0);
    // With the whole run in view there is nothing to pan.
    QVERIFY(!slider->isEnabled());
    QCOMPARE(chart(2)->timeAxis()->min(), 52.0);  // each chart has its own view
}

// The state beside the buttons, step by step, and whether Next period then goes on or asks for
// initiation: an edit is a change only while it leaves another value.
void WindowExperimentTest::stateBesideTheButtons() {
    enum Action { Initiate, Next, Type, Key, Run };
    const QString changed = QStringLiteral("Inputs changed — Initiate to start again");
    const QString ended = QStringLiteral("Experiment ended — Initiate to start again");
    const QString initiated =
        QStringLiteral("Experiment initiated — Next period or Simulation to go on");
    // Each edit that is undone brings back the state from before it, whether a period or the ended
    // experiment. The key steps turn E[D] from 100 into 1005 and back. The run length in Edit33 is
    // no model input, so typing it does not count as a change.
    const struct {
        Action action;
        const char* field;  // the field typed into, or the key pressed in E[D]
        const char* text;
        QString state;  // after the step
    } steps[] = {
        {Initiate, "", "", initiated},
        {Next, "", "", "Experiment: period 0"},
        {Next, "", "", "Experiment: period 1"},
        {Type, "Edit1", "150", changed},
        {Type, "Edit1", "100", "Experiment: period 1"},
        {Key, "5", "", changed},
        {Key, "Backspace", "", "Experiment: period 1"},
        {Type, "Edit1", "100.0", "Experiment: period 1"},
        {Type, "Edit4", "1e3", changed},
        {Type, "Edit4", "717.3", "Experiment: period 1"},
        {Type, "Edit1", "1,5", changed},
        {Type, "Edit1", "100", "Experiment: period 1"},
        {Next, "", "", "Experiment: period 2"},
        {Run, "Edit33", "3", ended},
        {Type, "Edit9", "2", changed},
        {Type, "Edit9", "1", ended},
        {Initiate, "", "", initiated},
    };
    QLabel* state = child<QLabel>("ExperimentState");
    QCOMPARE(state->text(), QStringLiteral("No experiment yet — Initiate to start"));
    QCOMPARE(state->parentWidget(), button("Button4")->parentWidget());
    QVERIFY(state->isVisible());
    // The expected number of points: reset by an initiation, raised by each period and untouched
    // by edits.
    int periods = 0;
    for (const auto& step : steps) {
        switch (step.action) {
            case Initiate:
                click("Button4");
                periods = 0;
                break;
            case Next:
                click("Button3");
                ++periods;
                break;
            case Type:
                type(step.field, step.text);
                break;
            case Key:
                // End moves the cursor behind the last digit, so the keys add and remove a digit
                // there wherever the cursor was.
                QTest::keyClick(edit("Edit1"), Qt::Key_End);
                QTest::keyClick(edit("Edit1"),
                                QString(step.field) == "5" ? Qt::Key_5 : Qt::Key_Backspace);
                break;
            case Run:
                type(step.field, step.text);
                type("Edit34", "1000");
                click("Button2");
                QTRY_VERIFY(!window->state().simulationRunning);
                // Must match the length typed in the table's Run step, which is 3.
                periods += 3;
                break;
        }
        QCOMPARE(state->text(), step.state);
        QCOMPARE(pointCount(1), periods);
        QVERIFY(messages.isEmpty());
        // Next period goes on exactly when the state names a period or the initiated experiment;
        // otherwise it answers as it always has.
        const bool goesOn = step.state.startsWith("Experiment:") || step.state == initiated;
        QCOMPARE(window->state().needsInitiation, !goesOn);
    }
    // The table ends with a fresh initiation, so this click computes period 0 again.
    click("Button3");
    QCOMPARE(state->text(), QStringLiteral("Experiment: period 0"));
    type("Edit10", "9");
    click("Button3");
    QCOMPARE(messages, QStringList{"Initiate system first"});
    // The refused click leaves the text about changed inputs standing.
    QCOMPARE(state->text(), changed);
}

// The box that asks for initiation is the window's own, titled with the program's whole name.
void WindowExperimentTest::needsInitiationBoxShowsTheWholeTitle() {
    window = std::make_unique<quendar::MainWindow>();  // its own message boxes
    window->show();
    // The box is looked up as the active modal widget, so the window has to be active before it
    // opens.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QString title, text;
    int width = 0, needed = 0;
    // The click below blocks until the box is closed. This timer fires inside the box's own event
    // loop, which is the only time the box can be read and dismissed.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Without a box the title stays empty, and the comparison below fails instead of a null
        // pointer being used.
        if (!box) return;
        title = box->windowTitle();
        text = box->text();
        width = box->width();
        needed = box->fontMetrics().horizontalAdvance(title) + 120;
        // Everything is read before this click, because closing the box lets the blocked click on
        // Button3 return.
        box->button(QMessageBox::Ok)->click();
    });
    click("Button3");
    QCOMPARE(title, QStringLiteral("Quendar model"));
    QCOMPARE(text, QStringLiteral("Initiate system first"));
    QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
}

// Generates a main() that creates the application and runs the private slots. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(WindowExperimentTest)
#include "window_experiment_test.moc"
