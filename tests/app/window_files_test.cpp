// Scenario files, the exports of charts, trace and results, and the copies to the clipboard.

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "model/scenario.h"
#include "window_test_support.h"

using quendar::MainWindow;
using quendar::PolicyChart;

// Checks what leaves the window and what comes back into it: clipboard texts and images, scenario
// files, exports and the report. Most tests first fill the window, either by an optimization on
// Button1 or by an experiment on Button4 and Button3, and then write to the clipboard or a
// temporary folder. The output is parsed and compared with the fields on the screen, or compared
// with what the command line prints. Refused operations are expected to return false and leave one
// message in the fixture's list.
class WindowFilesTest : public QObject, public WindowFixture {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void copiedTableParsesBack();
    void copiedPanelParsesBack();
    void scenarioRoundTrip();
    void chartsExportAsPngAndSvg();
    void chartContextMenuOffersSaveAndCopy();
    void traceExportMatchesTheCommandLine();
    void resultsExportParsesBack_data();
    void resultsExportParsesBack();
    void resultsExportMatchesTheCommandLine();
    void refusedScenarioChangesNothing_data();
    void refusedScenarioChangesNothing();
    void saveAddsTheExtension_data();
    void saveAddsTheExtension();
    void missingRecentScenarioLeavesTheList();
    void titleNamesTheScenarioAndMarksChanges();
    void scenarioDecidesStalenessByValues();
    void reportIsOnePagePdf();
};

// Runs once, ahead of init(), so the windows opened for the tests read and write their recent
// scenarios in the test settings.
void WindowFilesTest::initTestCase() { UseTestSettings(); }

// Each row starts from the design-time inputs, on which the literal values expected below depend.
void WindowFilesTest::init() { QVERIFY(openWindow()); }

// Destroys the window also when a test has replaced it with another one, as both are held by the
// same pointer.
void WindowFilesTest::cleanup() { window.reset(); }

void WindowFilesTest::copiedTableParsesBack() {
    // Replaces the real optimizer, so the figures are ready quickly and the test is about copying
    // and not about optimizing.
    window->setOptimizer(ImmediateOptimizer(30.25L));
    click("Button1");
    // The click only starts the optimization; its results arrive through the event loop.
    QTRY_VERIFY(!window->state().optimizationRunning);
    window->findChild<QAction*>("CopyTableAction")->trigger();
    QCOMPARE(child<QLabel>("StatusText")->text(),
             QStringLiteral("The policy table is on the clipboard."));
    QStringList lines = QGuiApplication::clipboard()->text().split('\n');
    // Blank lines are dropped here, which leaves the heading, three policies and the line with the
    // inputs.
    lines.removeAll(QString());
    // Below the table, the inputs the figures were found for; a stale row is named.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[4], QStringLiteral("Optimized for\tE[D] 100, s(D) 100, L 4, h 1, p 19"));
    QCOMPARE(lines[0].split('\t'), (QStringList{"Policy", "Policy parameter", "Costs", "Inventory",
                                                "P3", "Order volatility"}));
    // One row for each policy, with the fields in the order of the copied columns, so row and
    // column index both the text and the window.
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
            QCOMPARE(value, edit(names[row][column])->text().trimmed().toDouble());
        }
    }
    // Q belongs to the FOQ policy alone, so only that row may be reported as stale.
    type("Edit5", "90");
    window->findChild<QAction*>("CopyTableAction")->trigger();
    // Blank lines are kept this time: 0 to 3 are the table, 4 is blank and the notes begin at 5.
    // The last, empty entry comes from the closing line break.
    QCOMPARE(QGuiApplication::clipboard()->text().split('\n').mid(5),
             (QStringList{"Optimized for\tE[D] 100, s(D) 100, L 4, h 1, p 19",
                          "Stale\tFOQ: other inputs than these now", ""}));
}

void WindowFilesTest::copiedPanelParsesBack() {
    click("Button4");
    // Six periods, because the averages are blank before the fifth and blank cells would not
    // parse.
    for (int period = 0; period < 6; ++period) click("Button3");
    window->findChild<QAction*>("CopyFOQPanelAction")->trigger();
    QCOMPARE(child<QLabel>("StatusText")->text(),
             QStringLiteral("The FOQ averages and outstanding orders are on the clipboard."));
    const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
    QCOMPARE(lines[0].split('\t'), (QStringList{"Average costs", "Average inventory",
                                                "Sat. demand (%)", "Order volatility"}));
    const QStringList averages = lines[1].split('\t');
    // The FOQ panel's fields in the order of the copied headings.
    const char* names[] = {"Edit11", "Edit12", "Edit29", "Edit30"};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        QCOMPARE(averages[i].toDouble(&ok), edit(names[i])->text().trimmed().toDouble());
        QVERIFY(ok);
    }
    QCOMPARE(lines[2], QString());
    // After the blank line come the two rows of the orders grid: the periods "t" and the
    // quantities "Q".
    for (int row = 0; row < 2; ++row) {
        const QStringList cells = lines[3 + row].split('\t');
        // Equal cell counts make the loop below cover the whole grid row.
        QCOMPARE(cells.size(), grid(2)->columnCount());
        QCOMPARE(cells[0], row == 0 ? QStringLiteral("t") : QStringLiteral("Q"));
        for (int column = 1; column < cells.size(); ++column) {
            bool ok = false;
            QCOMPARE(cells[column].toDouble(&ok), cell(2, row, column).trimmed().toDouble());
            QVERIFY(ok);
        }
    }
    // Then the inputs of the experiment, and, once they have changed, that the figures are stale.
    const QString inputs = QStringLiteral("Experiment of\tE[D] 100, s(D) 100, L 4, h 1, p 19");
    QCOMPARE(lines.mid(5), (QStringList{"", inputs, ""}));
    // p is a model input, so this edit makes the finished periods stale without touching the
    // figures.
    type("Edit10", "9");
    window->findChild<QAction*>("CopyFOQPanelAction")->trigger();
    QCOMPARE(
        QGuiApplication::clipboard()->text().split('\n').mid(5),
        (QStringList{"", inputs, "Stale\tthe inputs have changed since Initiate experiment", ""}));
}

void WindowFilesTest::scenarioRoundTrip() {
    QTemporaryDir folder;
    const QString path = folder.filePath("scenario.json");
    const QStringList names = {"Edit1", "Edit2", "Edit3", "Edit9",  "Edit10",
                               "Edit4", "Edit5", "Edit6", "Edit33", "Edit34"};
    // None of these equals the value a new window starts with, so a load that skipped a field
    // would be noticed.
    const QStringList texts = {"120", "30.5", "2.5", "2", "9", "500", "110", "0.95", "30", "100"};
    for (int i = 0; i < names.size(); ++i) type(names[i], texts[i]);
    QVERIFY(window->saveScenario(path));
    // The temporary file beside the target must be gone once the save has succeeded.
    QVERIFY(!QFile::exists(path + ".tmp"));

    // A second window has never seen the typed texts, so whatever it shows after loading came from
    // the file.
    window = std::make_unique<MainWindow>();
    // The sink belongs to the window, so the new one needs its own; without it, messages would not
    // reach the list checked below.
    window->setMessageSink([this](const QString& text) { messages << text; });
    QCOMPARE(edit("Edit1")->text(), QStringLiteral("100"));
    QVERIFY(window->openScenario(path));
    // Texts are compared, not numbers: "2.5" has to come back exactly as it was typed.
    for (int i = 0; i < names.size(); ++i) QCOMPARE(edit(names[i])->text(), texts[i]);
    QVERIFY(messages.isEmpty());
    // Loading fills in the inputs but does not start an experiment from them.
    QVERIFY(window->state().needsInitiation);
    // The file is first among the recent scenarios.
    const QList<QAction*> recent = window->findChild<QMenu*>("RecentMenu")->actions();
    QVERIFY(!recent.isEmpty());
    QCOMPARE(recent.first()->text(), QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

// Each row pairs a file's content with a fragment of the expected message, so that a refusal for
// another reason does not pass.
void WindowFilesTest::refusedScenarioChangesNothing_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("malformed") << QByteArray("{\"version\": 1, ") << "not a valid JSON object";
    QTest::newRow("other version")
        << QByteArray(R"({"version": 9, "meanDemand": 1})") << "version 9";
    // Starts from a valid scenario and spoils one value, so the refusal can only be due to p. The
    // replacement relies on the exact spacing that FormatScenario writes; if it found no match,
    // the file would load and the row would fail.
    QByteArray negative =
        QByteArray(quendar::FormatScenario(quendar::DesignTimeScenario()).c_str());
    negative.replace("\"penaltyCost\": 19", "\"penaltyCost\": -19");
    QTest::newRow("refused value") << negative << "p must not be negative";
    QTest::newRow("unreadable") << QByteArray() << "Cannot open";
}

void WindowFilesTest::refusedScenarioChangesNothing() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir folder;
    QString path = folder.filePath("scenario.json");
    // This row writes no file at all; the path simply points to a name that does not exist.
    if (message == "Cannot open") {
        path = folder.filePath("missing.json");
    } else {
        // The file object ends with this block, which closes it and flushes the content before the
        // window opens the path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // An edit that is not saved anywhere; the snapshot below shows that a refused file does not
    // overwrite it.
    type("Edit1", "150");
    const QStringList before = snapshot();
    QVERIFY(!window->openScenario(path));
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains(message), qPrintable(messages[0]));
    QCOMPARE(snapshot(), before);
    // A failed save leaves the file it would have replaced as it was.
    QFile good(folder.filePath("good.json"));
    QVERIFY(window->saveScenario(good.fileName()));
    // A negative h is refused when saving too, so the file already on disk must keep the earlier
    // value of 1.
    type("Edit9", "-1");
    QVERIFY(!window->saveScenario(good.fileName()));
    // Loading it again proves that the file is still complete and readable, not cut short by the
    // failed save.
    QVERIFY(window->openScenario(good.fileName()));
    QCOMPARE(edit("Edit9")->text(), QStringLiteral("1"));
}

// Exports one chart at two window sizes and expects the same picture size both times.
void WindowFilesTest::chartsExportAsPngAndSvg() {
    click("Button4");
    for (int period = 0; period < 10; ++period) click("Button3");
    QTemporaryDir folder;
    PolicyChart* c = chart(2);
    const QString png = folder.filePath("chart.png");
    const QString svg = folder.filePath("chart.svg");
    // The exports have the report's size whatever the window's, every label whole.
    for (const QSize size : {QSize(1024, 700), QSize(1920, 1080)}) {
        window->resize(size);
        // Lets the layout settle, so that the size remembered next is the one belonging to the
        // resized window.
        QCoreApplication::processEvents();
        const QSize shown = c->size();
        QVERIFY(c->savePng(png));
        QVERIFY(c->saveSvg(svg));
        // The image has twice the 800 by 450 units of the SVG in each direction.
        QCOMPARE(QImage(png).size(), QSize(1600, 900));
        QFile file(svg);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(file.readAll());
        QVERIFY(content.contains("<svg"));
        QVERIFY(content.contains("viewBox=\"0 0 800 450\""));
        QVERIFY(content.contains("FOQ policy"));
        // A shortened label would show up as the single ellipsis character or as three dots, so
        // both are searched for.
        QVERIFY2(!content.contains(QChar(0x2026)) && !content.contains("..."),
                 "an elided label in the SVG");
        QCOMPARE(c->size(), shown);  // the chart on the screen as it was
    }
    // The folder does not exist, and the failure is reported through the return value.
    QVERIFY(!c->savePng(folder.filePath("missing/chart.png")));
}

void WindowFilesTest::chartContextMenuOffersSaveAndCopy() {
    // Made without a parent, so no other object deletes the menu and the smart pointer has to.
    std::unique_ptr<QMenu> menu(chart(1)->makeContextMenu(nullptr));
    QStringList names;
    for (const QAction* action : menu->actions()) names << action->objectName();
    QCOMPARE(names, (QStringList{"SavePngAction", "SaveSvgAction", "CopyImageAction"}));
    // Emptied first, so an image left from earlier cannot be taken for the copied one.
    QGuiApplication::clipboard()->clear();
    menu->actions()[2]->trigger();
    // The copied image has the size of the chart on the screen, unlike the exported files with
    // their fixed size.
    QCOMPARE(QGuiApplication::clipboard()->image().size(), chart(1)->grab().size());
}

// The window's trace is the command line's, line for line, for the same inputs and periods.
void WindowFilesTest::traceExportMatchesTheCommandLine() {
#ifndef QUENDAR_CLI
    QSKIP("built without the command line");
#else
    click("Button4");
    // These three periods belong to the first experiment and must not appear in the exported file.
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
    // Only the number of periods is passed: the window still holds its initial inputs, which are
    // also the command line's defaults.
    cli.start(QUENDAR_CLI, {"experiment", "--periods", "7", "--csv"});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(trace, cli.readAllStandardOutput());
    // One heading and a line for each of 3 policies in each of 7 periods: 22 lines. This also
    // rules out two equal but empty outputs.
    QCOMPARE(trace.count('\n'), 1 + 7 * 3);
#endif
}

void WindowFilesTest::resultsExportParsesBack_data() {
    QTest::addColumn<bool>("json");
    QTest::newRow("CSV") << false;
    QTest::newRow("JSON") << true;
}

// Reads both formats into the same list of five figures, so one comparison with the window serves
// for CSV and JSON.
void WindowFilesTest::resultsExportParsesBack() {
    QFETCH(bool, json);
    window->setOptimizer(ImmediateOptimizer(30.25L));
    click("Button1");
    QTRY_VERIFY(!window->state().optimizationRunning);
    QTemporaryDir folder;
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
            // The keys follow the order of the field names above, since the comparison goes by
            // position.
            for (const char* key : {"parameter", "costs", "inventory", "p3", "orderVolatility"})
                values << object[key].toDouble();
        } else {
            // The record: the figures, intervals, range, the inputs and the stale mark.
            const QList<QByteArray> lines = content.trimmed().split('\n');
            QCOMPARE(lines.size(), 4);
            const QList<QByteArray> cells = lines[row + 1].split(',');
            // Cell 0 names the policy and cells 1 to 5 are its figures. Cells 12 to 18 repeat the
            // inputs, followed by the method and the stale mark.
            QCOMPARE(cells.size(), 19);
            for (int column = 1; column < 6; ++column) values << cells[column].toDouble();
            QCOMPARE(cells.mid(12),
                     (QList<QByteArray>{"100", "100", "4", "1", "19", "two-moment", "no"}));
        }
        for (int column = 0; column < 5; ++column)
            QCOMPARE(values[column], edit(names[row][column])->text().trimmed().toDouble());
    }
    // Once an input differs from the optimization's, the record says its figures are stale.
    type("Edit9", "2");
    QVERIFY(window->exportResults(path, json));
    QFile again(path);
    QVERIFY(again.open(QIODevice::ReadOnly));
    const QByteArray changed = again.readAll();
    if (!json) {
        // The record still says h = 1, the value the figures were found for and not the 2 now in
        // the field. Only the mark at the end changes to "yes".
        for (const QByteArray& line : changed.trimmed().split('\n').mid(1))
            QVERIFY2(line.endsWith(",1,19,two-moment,yes"), line.constData());
    }
    // The target folder does not exist. This must be the first and only message, so the two
    // exports before it were silent.
    QVERIFY(!window->exportResults(folder.filePath("missing/results"), json));
    QCOMPARE(messages.size(), 1);
}

// After an optimization of the design-time inputs with the real optimizer, the window's JSON export
// is what the command line prints for the same inputs, byte for byte.
void WindowFilesTest::resultsExportMatchesTheCommandLine() {
#ifndef QUENDAR_CLI
    QSKIP("built without the command line");
#else
    // No replacement optimizer is set here, because the figures have to equal those of a separate
    // process.
    click("Button1");
    // A real optimization can outlast the default timeout of QTRY_VERIFY, so a longer one is
    // given.
    QTRY_VERIFY_WITH_TIMEOUT(!window->state().optimizationRunning, kOptimizationTimeoutMs);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
    // The run could also end in another way than by finishing, and then there would be no full
    // results to compare.
    QVERIFY(child<QLabel>("StatusText")->text().startsWith("Optimization finished."));
    QTemporaryDir folder;
    const QString path = folder.filePath("results.json");
    QVERIFY(window->exportResults(path, true));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray results = file.readAll();
    QProcess cli;
    cli.start(QUENDAR_CLI, {"optimize", "--json"});
    QVERIFY(cli.waitForFinished(kOptimizationTimeoutMs));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(results, cli.readAllStandardOutput());
    // Guards against two outputs that agree only because both lack the policies.
    for (const char* policy : {"\"BS\"", "\"FOQ\"", "\"FP3\""})
        QVERIFY2(results.contains(policy), policy);
#endif
}

// The extension is added only when the file name has none. An extension that was typed is kept,
// and a dot in a folder's name does not count as one.
void WindowFilesTest::saveAddsTheExtension_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "scen1"
                                  << "scen1.json";
    QTest::newRow(".json") << "scen1.json"
                           << "scen1.json";
    QTest::newRow("another extension") << "scen1.txt"
                                       << "scen1.txt";
    QTest::newRow("a dot in the folder's name") << "v1.2/scen1"
                                                << "v1.2/scen1.json";
}

void WindowFilesTest::saveAddsTheExtension() {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkpath("v1.2"));
    QVERIFY(window->saveScenario(folder.filePath(typed)));
    // Both folders are listed, so a file under the typed name or a leftover temporary file would
    // make the list too long.
    QStringList files = QDir(folder.path()).entryList(QDir::Files);
    files += QDir(folder.filePath("v1.2")).entryList(QDir::Files);
    QCOMPARE(files, QStringList{QFileInfo(written).fileName()});
    QVERIFY(QFile::exists(folder.filePath(written)));
    const QList<QAction*> recent = window->findChild<QMenu*>("RecentMenu")->actions();
    // The list has to hold the name actually written; the name as typed could not be opened later.
    QCOMPARE(recent.first()->text(), QDir::toNativeSeparators(folder.filePath(written)));
    QVERIFY(messages.isEmpty());
}

void WindowFilesTest::missingRecentScenarioLeavesTheList() {
    QTemporaryDir folder;
    const QString kept = folder.filePath("kept.json");
    const QString gone = folder.filePath("gone.json");
    // The latest save goes to the top, so after these two the missing file is first in the menu
    // and the kept one second.
    QVERIFY(window->saveScenario(kept));
    QVERIFY(window->saveScenario(gone));
    QVERIFY(QFile::remove(gone));
    auto* menu = window->findChild<QMenu*>("RecentMenu");
    // Reads the menu anew at each call, since its entries change during the test.
    const auto listed = [menu] {
        QStringList texts;
        for (const QAction* action : menu->actions()) texts << action->text();
        return texts;
    };
    QCOMPARE(listed().mid(0, 2),
             (QStringList{QDir::toNativeSeparators(gone), QDir::toNativeSeparators(kept)}));
    // The unsaved edit must survive the choice of a missing file. It also shows later that the
    // kept scenario really loads, when E[D] goes from 150 back to 100.
    type("Edit1", "150");
    const QStringList before = snapshot();
    menu->actions().first()->trigger();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains(QDir::toNativeSeparators(gone)) &&
                 messages[0].contains("no longer exists") &&
                 messages[0].contains("taken off the recent scenarios"),
             qPrintable(messages[0]));
    QCOMPARE(snapshot(), before);
    QVERIFY(!listed().contains(QDir::toNativeSeparators(gone)));
    QCOMPARE(listed().first(), QDir::toNativeSeparators(kept));
    // Removed from the stored settings as well, otherwise the entry would return with the next
    // window.
    QVERIFY(!QSettings().value("recentScenarios").toStringList().contains(gone));
    // The file that still exists opens from the list as before.
    menu->actions().first()->trigger();
    QCOMPARE(edit("Edit1")->text(), QStringLiteral("100"));
    // Still the single message from before: opening the kept file added none.
    QCOMPARE(messages.size(), 1);
}

// A scenario of the values the optimization ran on shows its results as current; one of other
// values greys them.
void WindowFilesTest::scenarioDecidesStalenessByValues() {
    window->setOptimizer(ImmediateOptimizer(30.25L));
    click("Button1");
    QTRY_VERIFY(!window->state().optimizationRunning);
    QTemporaryDir folder;
    const QString same = folder.filePath("same.json");
    const QString other = folder.filePath("other.json");
    // Saved after the optimization, because a scenario also holds the three policy parameters.
    QVERIFY(window->saveScenario(same));
    type("Edit1", "120");
    QVERIFY(window->saveScenario(other));
    // Counts the policies whose figures are greyed, judging each row by its first field.
    const auto staleRows = [this] {
        int stale = 0;
        for (const auto& row : kRowOutputs) stale += IsStale(edit(row[0]));
        return stale;
    };
    // E[D] is an input of all three policies, so one edit makes every row stale.
    QCOMPARE(staleRows(), 3);
    QVERIFY(window->openScenario(same));
    // Loading the old values clears the mark without another optimization.
    QCOMPARE(staleRows(), 0);
    QVERIFY(window->openScenario(other));
    QCOMPARE(staleRows(), 3);
    QVERIFY(messages.isEmpty());
}

void WindowFilesTest::titleNamesTheScenarioAndMarksChanges() {
    QTemporaryDir folder;
    const QString path = folder.filePath("plant.json");
    // Qt shows "[*]" as an asterisk while the window is marked as modified and hides it otherwise.
    // windowTitle() returns the text with the placeholder in it.
    QCOMPARE(window->windowTitle(), QStringLiteral("Quendar model[*]"));
    QVERIFY(!window->isWindowModified());
    type("Edit9", "2");
    QVERIFY(window->isWindowModified());
    // From here on the saved texts are the reference, so h = 2 is no longer a change.
    QVERIFY(window->saveScenario(path));
    QCOMPARE(window->windowTitle(), QStringLiteral("plant.json[*] — Quendar model"));
    QVERIFY(!window->isWindowModified());
    // Marked while a text differs from the file's, whatever the edits that led there.
    const struct {
        const char* field;
        const char* text;
        bool modified;
    } steps[] = {{"Edit1", "1005", true},
                 {"Edit1", "100", false},
                 {"Edit33", "7", true},
                 {"Edit33", "200", false},
                 {"Edit4", "", true}};
    // Kept before the steps, because the last one empties this field and its text is needed to
    // undo that.
    const QString parameter = edit("Edit4")->text();
    for (const auto& step : steps) {
        type(step.field, step.text);
        QVERIFY2(window->isWindowModified() == step.modified, step.field);
    }
    type("Edit4", parameter);
    QVERIFY(!window->isWindowModified());
    // Single key presses must count like whole texts: p goes from 19 to 195 and back to 19.
    QTest::keyClick(edit("Edit10"), Qt::Key_End);
    QTest::keyClick(edit("Edit10"), Qt::Key_5);
    QVERIFY(window->isWindowModified());
    QTest::keyClick(edit("Edit10"), Qt::Key_Backspace);
    QVERIFY(!window->isWindowModified());
    type("Edit2", "35");
    QVERIFY(window->isWindowModified());
    // Opening the file replaces the unsaved s(D) of 35 with the stored 100 and clears the mark.
    QVERIFY(window->openScenario(path));
    QCOMPARE(window->windowTitle(), QStringLiteral("plant.json[*] — Quendar model"));
    QVERIFY(!window->isWindowModified());
    QCOMPARE(edit("Edit2")->text(), QStringLiteral("100"));
}

// File > Report... writes one A4 page of PDF with the inputs, the table and the pictures; a file
// it cannot write gives a message and nothing else.
void WindowFilesTest::reportIsOnePagePdf() {
    auto* action = window->findChild<QAction*>("ReportAction");
    QVERIFY(action);
    QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    window->setOptimizer(ImmediateOptimizer(30.25L));
    click("Button1");
    QTRY_VERIFY(!window->state().optimizationRunning);
    // The report needs an experiment as well as an optimization, so that the table and the charts
    // have content.
    click("Button4");
    for (int period = 0; period < 5; ++period) click("Button3");
    QTemporaryDir folder;
    const QString path = folder.filePath("report.pdf");
    QVERIFY(window->writeReport(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    QVERIFY(pdf.startsWith("%PDF-"));
    QVERIFY2(pdf.size() > 20000, qPrintable(QString::number(pdf.size())));  // pictures inside
    // The characters after "/Page" tell a page object from the "/Pages" node that groups them,
    // which must not be counted. The four counts together must give one.
    QCOMPARE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page/") +
                 pdf.count("/Type /Page "),
             1);
    QVERIFY(child<QLabel>("StatusText")->text().startsWith("Report written to"));
    QVERIFY(messages.isEmpty());

    // The folder is missing, so the report cannot be created; the return value and a single
    // message say so.
    QVERIFY(!window->writeReport(folder.filePath("missing/report.pdf")));
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].startsWith("Cannot write"));
}

// Supplies main() for this test program. The include after it brings in the moc code that the
// Q_OBJECT class above needs.
QTEST_MAIN(WindowFilesTest)
#include "window_files_test.moc"
