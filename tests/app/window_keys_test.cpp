// The menus and keys, and where the focus goes while work runs and when it ends.

#include <QAction>
#include <QMenu>
#include <QtTest>

#include "window_test_support.h"

class WindowKeysTest : public QObject, public WindowFixture {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keysRunTheActions_data();
    void keysRunTheActions();
    void helpMenuHasGuideAndAbout();
    void stopClosesWindow_data();
    void stopClosesWindow();
    void focusNeverLandsOnStop_data();
    void focusNeverLandsOnStop();
};

void WindowKeysTest::initTestCase() { UseTestSettings(); }

void WindowKeysTest::init() { QVERIFY(openWindow()); }

void WindowKeysTest::cleanup() { window.reset(); }

void WindowKeysTest::stopClosesWindow_data() {
    QTest::addColumn<QString>("work");
    QTest::newRow("idle") << "";
    QTest::newRow("during an automatic run") << "Button2";
    QTest::newRow("during an optimization") << "Button1";
}

void WindowKeysTest::stopClosesWindow() {
    QFETCH(QString, work);
    BlockingOptimizer optimizer;
    window->setOptimizer(optimizer.function());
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
    QCOMPARE(optimizer.sawCancel->load(), work == "Button1");
    QVERIFY(messages.isEmpty());
}

void WindowKeysTest::focusNeverLandsOnStop_data() {
    QTest::addColumn<QString>("action");  // the button that starts the work, with the focus
    QTest::addColumn<bool>("escape");     // Esc ends the work, or the button that ends it
    QTest::newRow("optimization, Esc") << "Button1" << true;
    QTest::newRow("optimization, Cancel clicked") << "Button1" << false;
    QTest::newRow("simulation, Esc") << "Button2" << true;
    QTest::newRow("simulation, Stop simulation") << "Button2" << false;
}

void WindowKeysTest::focusNeverLandsOnStop() {
    QFETCH(QString, action);
    QFETCH(bool, escape);
    BlockingOptimizer optimizer;
    window->setOptimizer(optimizer.function());
    type("Edit33", "1000000");
    type("Edit34", "1000");
    click("Button4");

    button(action)->setFocus();
    QTest::keyClick(button(action), Qt::Key_Space);
    const bool optimizing = action == "Button1";
    QVERIFY(optimizing ? window->state().optimizationRunning : window->state().simulationRunning);
    QVERIFY(QApplication::focusWidget() != button("BitBtn2"));
    QTRY_VERIFY(optimizing ? edit("Edit15")->text() == "   30.25" : pointCount(1) >= 2);
    QVERIFY(QApplication::focusWidget() != button("BitBtn2"));

    if (escape) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window.get(), Qt::Key_Escape);
    } else {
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
    type("Edit33", "3");
    type("Edit34", "1000");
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
    for (const QAction* action : help->actions()) texts << action->text();
    QCOMPARE(texts, (QStringList{"&Guide", "&About"}));
    QCOMPARE(window->findChild<QAction*>("GuideAction")->shortcut(),
             QKeySequence(QKeySequence::HelpContents));
    for (const char* name : {"FileMenu", "EditMenu", "RunMenu"})
        QVERIFY(window->findChild<QMenu*>(name));
}

QTEST_MAIN(WindowKeysTest)
#include "window_keys_test.moc"
