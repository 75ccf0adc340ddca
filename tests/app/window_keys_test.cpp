// The menus and keys, where the focus goes while work runs and when it ends, and the question
// before a way out of the window would lose running work.

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include "window_test_support.h"

// Drives the window by menu actions, keys and clicks, and checks which actions are enabled, where
// the focus lands and whether leaving asks first. Work that has to be caught in the middle is held
// up by an optimizer or runner that goes on until it is cancelled, or by a very long simulation. A
// test that expects a question must call answerNextQuestion before leave, since the modal box
// blocks the call that opens it. The window is opened and destroyed around each test row, and the
// text of the last question is kept in question.
class WindowKeysTest : public QObject, public WindowFixture {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keysRunTheActions_data();
    void keysRunTheActions();
    void helpMenuHasGuideAndAbout();
    void leavingWithNothingToLoseClosesAtOnce_data();
    void leavingWithNothingToLoseClosesAtOnce();
    void leavingDuringWorkAsksFirst_data();
    void leavingDuringWorkAsksFirst();
    void focusNeverLandsOnStop_data();
    void focusNeverLandsOnStop();
    void runActionsAnswerOnlyWhenTheyApply();

  private:
    void leave(const QString& way);
    void answerNextQuestion(QMessageBox::StandardButton answer);

    QString question;  // the title and text of the last question the window asked
};

void WindowKeysTest::initTestCase() { UseTestSettings(); }

void WindowKeysTest::init() { QVERIFY(openWindow()); }

void WindowKeysTest::cleanup() { window.reset(); }

// The three ways out of the window: "Stop", Ctrl+Q and the window's own close.
void WindowKeysTest::leave(const QString& way) {
    // Any text other than "Stop" and "Ctrl+Q" takes the last branch, so a misspelt way would
    // quietly test close.
    if (way == "Stop") {
        click("BitBtn2");
    } else if (way == "Ctrl+Q") {
        // Makes sure that the keys belong to QuitAction before they are sent. If this fails,
        // QCOMPARE returns from leave only, and the calling test goes on with the failure
        // recorded.
        QCOMPARE(window->findChild<QAction*>("QuitAction")->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_Q));
        QTest::keySequence(window.get(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    } else {
        window->close();
    }
}

// Answers the next question the window asks with `answer`, noting its text in `question`.
void WindowKeysTest::answerNextQuestion(QMessageBox::StandardButton answer) {
    // Cleared first, so that an empty question afterwards means that nothing was asked.
    question.clear();
    // A zero timer fires at the next turn of an event loop, which is the box's own loop if one
    // opens. If no message box is active by then, it leaves question empty and presses nothing.
    QTimer::singleShot(0, this, [this, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        question = box->windowTitle() + ": " + box->text();
        // The answer must be one of the box's standard buttons, as button() returns null for one
        // it does not have.
        box->button(answer)->click();
    });
}

// Three ways out, each idle and during an automatic run, make six rows. An empty work means that
// no button is clicked to start anything.
void WindowKeysTest::leavingWithNothingToLoseClosesAtOnce_data() {
    QTest::addColumn<QString>("work");  // the button that starts it, or none
    QTest::addColumn<QString>("way");
    for (const char* way : {"Stop", "Ctrl+Q", "close"}) {
        QTest::addRow("idle, %s", way) << "" << way;
        QTest::addRow("automatic run, %s", way) << "Button2" << way;
    }
}

void WindowKeysTest::leavingWithNothingToLoseClosesAtOnce() {
    QFETCH(QString, work);
    QFETCH(QString, way);
    // A length of 1000000 keeps the run from ending by itself before the test leaves the window.
    type("Edit33", "1000000");
    type("Edit34", "1000");
    click("Button4");
    if (!work.isEmpty()) {
        click(work);
        QVERIFY(window->state().simulationRunning);
    }
    // No is the answer that would expose an unwanted question: the window would stay open and
    // question would hold its text.
    answerNextQuestion(QMessageBox::No);
    leave(way);
    QVERIFY(!window->isVisible());
    QVERIFY(!window->state().simulationRunning);
    QCOMPARE(question, QString());
    QVERIFY(messages.isEmpty());
}

// Three ways, two answers and two kinds of work make twelve rows. The expected text has the box's
// title, a colon and its message, the form in which answerNextQuestion notes them.
void WindowKeysTest::leavingDuringWorkAsksFirst_data() {
    QTest::addColumn<QString>("work");
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("stop");  // the answer: stop the work and quit, or keep working
    QTest::addColumn<QString>("expected");
    const QString optimization =
        QStringLiteral("Quendar model: An optimization is running. Stop it and quit?");
    const QString optimal = QStringLiteral(
        "Quendar model: The computation of the optimal policy is running. Stop it and quit?");
    for (const char* way : {"Stop", "Ctrl+Q", "close"}) {
        for (const bool stop : {false, true}) {
            const char* answer = stop ? "stop" : "keep working";
            QTest::addRow("optimization, %s, %s", way, answer)
                << "optimization" << way << stop << optimization;
            QTest::addRow("optimal policy, %s, %s", way, answer)
                << "optimal" << way << stop << optimal;
        }
    }
}

void WindowKeysTest::leavingDuringWorkAsksFirst() {
    QFETCH(QString, work);
    QFETCH(QString, way);
    QFETCH(bool, stop);
    QFETCH(QString, expected);
    BlockingOptimizer optimizer;
    window->setOptimizer(optimizer.function());
    // The runner holds its own share of the flag, so the flag stays valid for as long as the
    // window keeps the runner, even after this function has returned. It is atomic because the
    // runner sets it while the test reads it.
    auto sawCancel = std::make_shared<std::atomic<bool>>(false);
    window->setOptimalRunner([sawCancel](const quendar::ModelInputs&,
                                         const quendar::OptimalSettings&,
                                         const quendar::OptimalCallbacks& callbacks) {
        // Runs until either signal comes, cancelled() or the stop flag, and pauses a millisecond
        // between looks to spare the processor. It must not run on the window's thread, or the
        // test could not go on to ask for the stop.
        while (!callbacks.cancelled() && !callbacks.stop->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawCancel->store(true);
        quendar::OptimalOutcome outcome;
        outcome.cancelled = true;
        return outcome;
    });
    const bool optimizing = work == "optimization";
    if (optimizing) {
        click("Button1");
        // Waiting for the first value proves that the optimizer is really at work before the
        // window is left. The text is padded to eight characters, hence the three spaces.
        QTRY_COMPARE(edit("Edit15")->text(), QStringLiteral("   30.25"));
    } else {
        window->findChild<QAction*>("OptimalPolicyAction")->trigger();
    }
    // Reads the state anew at each call, so it can be used both before leaving and in the wait
    // afterwards.
    const auto running = [&] {
        return optimizing ? window->state().optimizationRunning : window->state().optimalRunning;
    };
    QVERIFY(running());

    // Set up before leave, which does not return until the question has been answered.
    answerNextQuestion(stop ? QMessageBox::Yes : QMessageBox::No);
    leave(way);
    QCOMPARE(question, expected);
    if (stop) {
        QVERIFY(!window->isVisible());
        // Checked without waiting: by the time leave returns, the work must have ended and not
        // merely been told to end.
        QVERIFY(!running());
        QVERIFY((optimizing ? optimizer.sawCancel : sawCancel)->load());
    } else {
        // Nothing changed: the window is open, the work goes on and its rows still arrive.
        QVERIFY(window->isVisible());
        QVERIFY(running());
        // Neither job may have been told to stop, whichever of them is running.
        QVERIFY(!optimizer.sawCancel->load() && !sawCancel->load());
        QVERIFY(button("BitBtn2")->isEnabled());
        // The same button ends both kinds of work. The wait that follows is needed because the
        // worker notices the request a little later, and it also keeps cleanup from destroying the
        // window during the work.
        click("CancelOptimization");
        QTRY_VERIFY(!running());
        QVERIFY(window->isVisible());
    }
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join("; ")));
}

void WindowKeysTest::focusNeverLandsOnStop_data() {
    QTest::addColumn<QString>("action");  // the button that starts the work, with the focus
    QTest::addColumn<bool>("escape");     // Esc ends the work, or the button that ends it
    QTest::newRow("optimization, Esc") << "Button1" << true;
    QTest::newRow("optimization, Cancel clicked") << "Button1" << false;
    QTest::newRow("simulation, Esc") << "Button2" << true;
    QTest::newRow("simulation, Stop simulation") << "Button2" << false;
}

// Looks at the focus three times or more: right after the start, once results have come in, after
// a click that ends the work, and when it has ended. BitBtn2 closes the window, so with the focus
// there a stray Space could do so too.
void WindowKeysTest::focusNeverLandsOnStop() {
    QFETCH(QString, action);
    QFETCH(bool, escape);
    BlockingOptimizer optimizer;
    window->setOptimizer(optimizer.function());
    type("Edit33", "1000000");
    type("Edit34", "1000");
    click("Button4");

    // Space presses the button that has the focus, as a keyboard user would. Qt moves the focus on
    // when a focused widget is disabled, so starting work can send it elsewhere.
    button(action)->setFocus();
    QTest::keyClick(button(action), Qt::Key_Space);
    const bool optimizing = action == "Button1";
    QVERIFY(optimizing ? window->state().optimizationRunning : window->state().simulationRunning);
    QVERIFY(QApplication::focusWidget() != button("BitBtn2"));
    // Waits for visible progress, the first optimization value or at least two simulated points,
    // so that the next check covers a window that is updating.
    QTRY_VERIFY(optimizing ? edit("Edit15")->text() == "   30.25" : pointCount(1) >= 2);
    QVERIFY(QApplication::focusWidget() != button("BitBtn2"));

    if (escape) {
        // focusWidget() can be null, and then Esc goes to the window itself.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window.get(), Qt::Key_Escape);
    } else {
        // Button2 both starts and stops the simulation, while an optimization has a separate
        // button to end it.
        click(optimizing ? "CancelOptimization" : "Button2");
        QVERIFY(QApplication::focusWidget() != button("BitBtn2"));
    }
    QTRY_VERIFY(!window->state().optimizationRunning && !window->state().simulationRunning);
    QCOMPARE(QApplication::focusWidget(), button(action));
    QVERIFY(window->isVisible());
    QVERIFY(messages.isEmpty());
}

void WindowKeysTest::keysRunTheActions_data() {
    QTest::addColumn<QString>("actionName");
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("optimize") << "OptimizeAction" << QKeySequence(Qt::Key_F5);
    QTest::newRow("initiate") << "InitiateAction" << QKeySequence(Qt::CTRL | Qt::Key_I);
    QTest::newRow("next period") << "NextAction" << QKeySequence(Qt::Key_N);
    QTest::newRow("simulation") << "SimulationAction" << QKeySequence(Qt::Key_F6);
    QTest::newRow("cancel") << "CancelAction" << QKeySequence(Qt::Key_Escape);
}

void WindowKeysTest::keysRunTheActions() {
    QFETCH(QString, actionName);
    QFETCH(QKeySequence, keys);
    auto* action = window->findChild<QAction*>(actionName);
    QVERIFY(action);
    QCOMPARE(action->shortcut(), keys);
    window->setOptimizer(ImmediateOptimizer(30.25L));
    // Three periods are few enough to finish within the wait, and the simulation row expects
    // exactly three points.
    type("Edit33", "3");
    type("Edit34", "1000");
    // Takes the focus out of the edit fields, where N would be entered as text and not trigger the
    // shortcut.
    button("Button3")->setFocus();
    // Keys act as their buttons do, the refusals included.
    QTest::keySequence(window.get(), QKeySequence(Qt::CTRL | Qt::Key_I));
    QVERIFY(window->state().experiment.has_value());
    QTest::keySequence(window.get(), keys);
    if (actionName == "OptimizeAction") {
        QTRY_COMPARE(edit("Edit15")->text(), QStringLiteral("   30.25"));
    } else if (actionName == "NextAction") {
        QCOMPARE(pointCount(1), 1);
    } else if (actionName == "SimulationAction") {
        QTRY_COMPARE(pointCount(1), 3);
    } else {
        // Left for the initiate and cancel rows: a second Ctrl+I, or Esc with nothing running,
        // must not add a point.
        QCOMPARE(pointCount(1), 0);
    }
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join("; ")));
    // N typed into a field is text, not "Next period".
    type("Edit33", "N");
    QCOMPARE(edit("Edit33")->text(), QStringLiteral("N"));
}

void WindowKeysTest::helpMenuHasGuideAndAbout() {
    auto* help = window->findChild<QMenu*>("HelpMenu");
    QVERIFY(help);
    QStringList texts;
    // The texts are compared with their ampersands, so the mnemonics and the order of the entries
    // are checked as well.
    for (const QAction* action : help->actions()) texts << action->text();
    QCOMPARE(texts, (QStringList{"&Guide", "&About"}));
    // Compared with Qt's standard help key and not a fixed one, because that key differs between
    // platforms.
    QCOMPARE(window->findChild<QAction*>("GuideAction")->shortcut(),
             QKeySequence(QKeySequence::HelpContents));
    for (const char* name : {"FileMenu", "EditMenu", "RunMenu"})
        QVERIFY(window->findChild<QMenu*>(name));

    // The guide stays beside the window, starts with what to do first, and opens once.
    window->findChild<QAction*>("GuideAction")->trigger();
    auto* guide = window->findChild<QMessageBox*>("GuideBox");
    QVERIFY(guide);
    QVERIFY(guide->isVisible());
    QCOMPARE(guide->windowModality(), Qt::NonModal);
    QVERIFY(guide->text().startsWith(QStringLiteral("First steps")));
    // A second trigger while the guide is open must reuse the box, so the count stays at one.
    window->findChild<QAction*>("GuideAction")->trigger();
    QCOMPARE(window->findChildren<QMessageBox*>("GuideBox").size(), 1);
    guide->close();
}

// The Run menu offers what applies now: the checks and the search view after an optimization has
// found all three optima, the way to end work while work runs and nothing else then.
void WindowKeysTest::runActionsAnswerOnlyWhenTheyApply() {
    // The order matters twice: enabled() reports in this order, and the list for a finished search
    // is cut by dropping the last of the nine names, so CancelAction must stay at the end.
    const QStringList names = {"OptimizeAction",    "InitiateAction",      "NextAction",
                               "SimulationAction",  "SearchViewAction",    "CostGridAction",
                               "OutOfSampleAction", "OptimalPolicyAction", "CancelAction"};
    const auto enabled = [&] {
        QStringList on;
        for (const QString& name : names)
            if (window->findChild<QAction*>(name)->isEnabled()) on << name;
        return on;
    };
    // Before any optimization, the search view, the cost grid and the out-of-sample check are
    // missing from the enabled actions.
    const QStringList idle = {"OptimizeAction", "InitiateAction", "NextAction", "SimulationAction",
                              "OptimalPolicyAction"};
    const QStringList searched = names.mid(0, names.size() - 1);  // all but the cancel
    QCOMPARE(enabled(), idle);

    // This optimizer does not finish by itself, so the menu can be checked while the work is
    // certain to be running.
    BlockingOptimizer optimizer;
    window->setOptimizer(optimizer.function());
    click("Button1");
    QCOMPARE(enabled(), QStringList{"CancelAction"});
    click("CancelOptimization");
    QTRY_VERIFY(!window->state().optimizationRunning);
    QCOMPARE(enabled(), idle);  // a cancelled optimization leaves no search

    window->setOptimizer(ImmediateOptimizer(30.25L));
    click("Button1");
    QTRY_VERIFY(!window->state().optimizationRunning);
    QCOMPARE(enabled(), searched);

    type("Edit33", "1000000");
    type("Edit34", "1000");
    click("Button4");
    click("Button2");
    // SimulationAction stays enabled during its own run, and SearchViewAction because the earlier
    // search is still there.
    QCOMPARE(enabled(), (QStringList{"SimulationAction", "SearchViewAction", "CancelAction"}));
    // The simulation must have ended when the key press returns, unlike the cancelled optimization
    // above, which is waited for. The full list afterwards shows that the run did not discard the
    // search.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QVERIFY(!window->state().simulationRunning);
    QCOMPARE(enabled(), searched);
}

QTEST_MAIN(WindowKeysTest)
#include "window_keys_test.moc"
