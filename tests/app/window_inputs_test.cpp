// The inputs the window refuses: the message, the focus in the refused field, and nothing changed.

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <optional>

#include "common/number_text.h"
#include "window_test_support.h"

using quendar::MainWindow;

// Types text that the window must refuse, clicks a button and checks that one message names the
// field while the experiment and the running flags stay as they were. The _data functions fill
// tables whose rows QtTest hands one at a time to the test of the same name. init opens the window
// before each row and cleanup destroys it, so no row sees what another one typed. Refusals arrive
// in messages, which the tests read after the click. The last test uses a window of its own to
// look at the real message box.
class WindowInputsTest : public QObject, public WindowFixture {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refusedInputChangesNothing_data();
    void refusedInputChangesNothing();
    void bothButtonsRefuseNegativeCostsAlike_data();
    void bothButtonsRefuseNegativeCostsAlike();
    void refusalWarnsAndSelectsTheField();
};

void WindowInputsTest::initTestCase() { UseTestSettings(); }

// A failed check here makes QtTest skip the test function, so the tests can use window without
// checking it first.
void WindowInputsTest::init() { QVERIFY(openWindow()); }

// Also runs after the test that has already dropped the window itself; resetting an empty pointer
// does nothing.
void WindowInputsTest::cleanup() { window.reset(); }

// A row gives the object name of the edit field, the text typed into it, the button clicked and
// the start of the expected message. Row names must stay distinct, as they are what identifies a
// failing row.
void WindowInputsTest::refusedInputChangesNothing_data() {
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
    // L has a row on each side, 0 and 1201, so both ends of its check are exercised.
    QTest::newRow("initiate with L 1201") << "Edit3"
                                          << "1201"
                                          << "Button4"
                                          << "L";
    // P3 is refused at 1 here and at -0.1 further down, so its upper and its lower limit each have
    // a row.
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
    // The row name is put together from the values, so the first entry becomes: Button4 with Edit2
    // "abc". The texts go in as arguments and not as the format, which keeps the percent sign in
    // "91%" from being read as a conversion.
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
    // Numbers quoted as typed, not in the digits that read back ("1e+400", "-0.5").
    QTest::newRow("optimize with E[D] 1e400") << "Edit1"
                                              << "1e400"
                                              << "Button1"
                                              << "E[D]";
    // The typed text has a leading space. The message check for numbers trims it, while the
    // selection check further on compares the text with the space still in it.
    QTest::newRow("initiate with Q -0.50") << "Edit5"
                                           << " -0.50"
                                           << "Button4"
                                           << "Q";
}

void WindowInputsTest::refusedInputChangesNothing() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, action);
    QFETCH(QString, field);
    // Atomic, so the count holds even if the window calls the optimizer from another thread.
    std::atomic<int> optimizations = 0;
    window->setOptimizer([&](const quendar::ModelInputs&, const quendar::OptimizationCallbacks&) {
        ++optimizations;
        return quendar::OptimizationOutcome{};
    });
    // The refusal has to leave something alone, so an experiment is started and moved on by five
    // clicks first. This must come before the bad text is typed, or Button4 would refuse here
    // already.
    click("Button4");
    for (int period = 0; period < 5; ++period) click("Button3");
    type(name, text);
    // The state is recorded after typing and before the click, so that the later comparisons show
    // what the click did and not what the typing did.
    const bool needsInitiation = window->state().needsInitiation;
    const QStringList before = snapshot();
    // A copy, not a reference into the window, because a reference would compare the experiment
    // with itself afterwards.
    const std::optional<quendar::Experiment> experimentBefore = window->state().experiment;
    // Without an experiment the comparison after the click would hold for two empty optionals and
    // prove nothing.
    QVERIFY(experimentBefore.has_value());

    click(action);
    // The size is checked before messages[0] is read, since a failed QCOMPARE leaves the function.
    // Exactly one also means that the clicks of the setup raised no message.
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(field + " must"), qPrintable(messages[0]));
    // Text that is not a number is expected in quotes, and a number without them: 12abc must
    // appear as "12abc", while -1 must appear as (it reads -1).
    if (!quendar::IsWholeNumber(text.toStdString()))
        QVERIFY2(messages[0].contains('"' + text + '"'), qPrintable(messages[0]));
    else
        QVERIFY2(messages[0].contains("(it reads " + text.trimmed() + ")."),
                 qPrintable(messages[0]));
    // A decimal comma, and only that, gets the hint to type a point instead.
    const bool comma = text.contains(',');
    // For "1,5" this gives 1.5, so the message must end with: Use a decimal point: 1.5. Text
    // without a comma comes through unchanged, and then the message must not have that ending.
    QString pointed = text;
    pointed.replace(',', '.');
    QCOMPARE(messages[0].endsWith(QStringLiteral(" Use a decimal point: %1.").arg(pointed)), comma);
    // Catches a hint in other words or in another place, which the check of the ending would let
    // pass.
    QCOMPARE(messages[0].contains("decimal point"), comma);
    // After OK the focus is in the offending field, its text selected to be typed over.
    QCOMPARE(QApplication::focusWidget(), edit(name));
    // In the rows with empty text both sides are empty, so there the focus check alone shows that
    // the right field was chosen.
    QCOMPARE(edit(name)->selectedText(), text);
    QCOMPARE(snapshot(), before);
    QVERIFY(window->state().experiment == experimentBefore);
    QCOMPARE(window->state().needsInitiation, needsInitiation);
    QVERIFY(!window->state().simulationRunning);
    QVERIFY(!window->state().optimizationRunning);
    // The flags could be clear because an optimization had already ended; the count shows that
    // none was started.
    QCOMPARE(optimizations.load(), 0);
    QVERIFY(button("Button4")->isEnabled());
}

// There is no button column, because the test clicks both buttons for each row.
void WindowInputsTest::bothButtonsRefuseNegativeCostsAlike_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("h -1") << "Edit9"
                          << "-1";
    QTest::newRow("p -2.5") << "Edit10"
                            << "-2.5";
}

// The first refusal leaves the text in the field, so the second click meets the same input and
// must give the same words. Nothing is initiated beforehand, which is why the experiment must
// still be empty at the end.
void WindowInputsTest::bothButtonsRefuseNegativeCostsAlike() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    window->setOptimizer(ImmediateOptimizer(1.00L));
    type(name, text);
    click("Button4");
    click("Button1");
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0], messages[1]);
    QVERIFY2(messages[0].contains("must not be negative"), qPrintable(messages[0]));
    QVERIFY(!window->state().experiment);
    QVERIFY(!window->state().optimizationRunning);
    // Edit15 shows the optimizer's value once an optimization has run, so an empty field means
    // that Button1 started nothing.
    QCOMPARE(edit("Edit15")->text(), QString());
}

// The window's own message box: a warning, and after OK the focus in the refused field.
void WindowInputsTest::refusalWarnsAndSelectsTheField() {
    // Closes the window that init opened, so that it cannot compete with the new one for
    // activation and focus.
    window.reset();
    MainWindow own;
    own.show();
    QVERIFY(QTest::qWaitForWindowActive(&own));
    QLineEdit* sd = own.findChild<QLineEdit*>("Edit2");
    sd->setText("12abc");
    // Starting values that the final checks reject, so the test fails if no box ever appears.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    // The timer must be set before the click, because the box runs its own event loop inside the
    // click handler. The timer fires in that loop, reads the box and accepts it, and only then
    // does mouseClick return.
    QTimer::singleShot(0, &own, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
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

// Supplies main with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(WindowInputsTest)
#include "window_inputs_test.moc"
