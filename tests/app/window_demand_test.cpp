#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>

#include "model/scenario.h"
#include "window_test_support.h"

// The demand's distribution beside E[D] and s(D): what each distribution reads, what the core is
// given, observed data and scenario files.
class WindowDemandTest : public QObject, public WindowFixture {
    Q_OBJECT

  private slots:
    void initTestCase() { UseTestSettings(); }
    void init() {
        QVERIFY(openWindow());
        // The optimizer belongs to the window, so each new window must be given it again before a
        // test clicks Button1.
        window->setOptimizer(recording());
    }
    void cleanup() { window.reset(); }

    void eachDistributionReadsItsFields_data();
    void eachDistributionReadsItsFields();
    void observedDataShowsTheObservations();
    void refusedObservationsChangeNothing();
    void scenarioKeepsTheDistributionAndItsObservations();
    void runningWorkDisablesTheSelector();

  private:
    QComboBox* selector() const { return child<QComboBox>("DemandModel"); }
    // Chooses an item as a user does, by its text.
    void choose(const QString& item) {
        // findText gives -1 for an unknown item. The check below then records the failure and
        // leaves this helper only, so the calling test carries on.
        const int index = selector()->findText(item);
        QVERIFY2(index >= 0, qPrintable(item));
        selector()->setCurrentIndex(index);
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is sent by
        // hand. It also goes out when the item was already the current one.
        emit selector()->activated(index);
    }
    // WriteOnly truncates, so a later test replaces the file of an earlier one. The file is
    // closed, and so flushed, when it goes out of scope, before a caller uses the path. An empty
    // path means that the file could not be opened.
    QString writeObservations(const QByteArray& content) {
        const QString path = folder.filePath(QStringLiteral("observations.csv"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return {};
        file.write(content);
        return path;
    }
    // An optimizer that keeps the inputs it is given.
    quendar::Optimizer recording() {
        return [this](const quendar::ModelInputs& inputs, const quendar::OptimizationCallbacks&) {
            given = inputs;
            return quendar::OptimizationOutcome{};
        };
    }
    // The inputs the next optimization is given.
    quendar::ModelInputs optimized() {
        click("Button1");
        // A timeout is a warning because QVERIFY returns without a value and cannot be used in a
        // function that returns one.
        if (!QTest::qWaitFor([this] { return !window->state().optimizationRunning; }, 10000))
            qWarning("the optimization did not end");
        return given;
    }

    QTemporaryDir folder;
    quendar::ModelInputs given;
};

void WindowDemandTest::eachDistributionReadsItsFields_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("sdEnabled");
    QTest::addColumn<QString>("sdText");
    QTest::newRow("two-moment") << "Two-moment fit" << 0 << true << "5";
    // The root of the 10 typed into Edit1, at six significant digits.
    QTest::newRow("poisson") << "Poisson" << 1 << false << "3.16228";
    QTest::newRow("negative binomial") << "Negative binomial" << 2 << true << "5";
}

// Poisson demand shows the root of E[D] as its s(D), in a disabled field that follows E[D]; what
// was typed there comes back with a distribution that reads it.
void WindowDemandTest::eachDistributionReadsItsFields() {
    QFETCH(QString, item);
    QFETCH(int, kind);
    QFETCH(bool, sdEnabled);
    QFETCH(QString, sdText);
    // The order matters: 5 is typed while the field still accepts input, and E[D] changes only
    // after the choice, so the Poisson row proves that s(D) follows later edits.
    type("Edit2", "5");
    choose(item);
    type("Edit1", "10");
    QCOMPARE(edit("Edit2")->isEnabled(), sdEnabled);
    QCOMPARE(edit("Edit2")->text(), sdText);
    QVERIFY(edit("Edit1")->isEnabled());
    const quendar::ModelInputs inputs = optimized();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
    QCOMPARE(static_cast<int>(inputs.demand.kind), kind);
    // The tolerance covers the rounding of the shown text: the root of 10 is 3.1622777, about
    // 0.000002 from 3.16228.
    QVERIFY(qAbs(static_cast<double>(inputs.sdDemand) - sdText.toDouble()) < 1e-5);
    QVERIFY(window->state().needsInitiation);
    choose("Two-moment fit");
    QVERIFY(edit("Edit2")->isEnabled());
    QCOMPARE(edit("Edit2")->text(), QStringLiteral("5"));
}

void WindowDemandTest::observedDataShowsTheObservations() {
    // The demand is in the second column, below a header and around a blank line. The values 3, 5,
    // 0 and 4 have mean 12 / 4 = 3. Their squared deviations sum to 0 + 4 + 9 + 1 = 14, and the
    // root of 14 / 4 is 1.87083, so the divisor is the count, not the count less one.
    const QString path = writeObservations("week,demand\n1,3\n2,5\n\n3,0\n4,4\n");
    window->setObservationsPrompt([path] { return std::optional<QString>(path); });
    // Typed before the choice so that the end of the test can tell the user's 7 from the observed
    // mean 3.
    type("Edit1", "7");
    choose(QString::fromUtf8("Observed data\u2026"));
    QVERIFY(messages.isEmpty());
    QCOMPARE(edit("Edit1")->text(), QStringLiteral("3"));
    QCOMPARE(edit("Edit2")->text(), QStringLiteral("1.87083"));
    QVERIFY(!edit("Edit1")->isEnabled());
    QVERIFY(!edit("Edit2")->isEnabled());
    QVERIFY(child<QWidget>("ObservedDemand")->isVisible());
    QCOMPARE(child<QLabel>("ObservedDemandText")->text(),
             QStringLiteral("4 observations, mean 3, s.d. 1.871"));
    const quendar::ModelInputs inputs = optimized();
    QCOMPARE(inputs.demand.kind, quendar::DemandKind::Empirical);
    QVERIFY(inputs.demand.observations);
    // The order of the file is kept, and a zero counts as an observation.
    QCOMPARE(inputs.demand.observations->values, (std::vector<quendar::Real>{3, 5, 0, 4}));
    QCOMPARE(inputs.meanDemand, quendar::Real{3});
    // Back to a distribution that reads E[D]: what was typed.
    choose("Poisson");
    QCOMPARE(edit("Edit1")->text(), QStringLiteral("7"));
    QVERIFY(!child<QWidget>("ObservedDemand")->isVisible());
}

void WindowDemandTest::refusedObservationsChangeNothing() {
    // Two good lines come before the bad one, so the test also shows that a file is not taken in
    // part.
    const QString path = writeObservations("3\n5\nlots\n");
    window->setObservationsPrompt([path] { return std::optional<QString>(path); });
    choose("Poisson");
    const QString before = edit("Edit2")->text();
    choose(QString::fromUtf8("Observed data\u2026"));
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains("line 3: \"lots\" is not a number"), qPrintable(messages[0]));
    // choose() has already moved the selector to the observed data item, so the window itself must
    // put it back.
    QCOMPARE(selector()->currentText(), QStringLiteral("Poisson"));
    QCOMPARE(edit("Edit2")->text(), before);
    // Declining the file dialog changes nothing either.
    window->setObservationsPrompt([] { return std::optional<QString>(); });
    choose(QString::fromUtf8("Observed data\u2026"));
    QCOMPARE(selector()->currentText(), QStringLiteral("Poisson"));
    // Messages add up over the test: still 1 means that declining the dialog reported nothing.
    QCOMPARE(messages.size(), 1);
}

void WindowDemandTest::scenarioKeepsTheDistributionAndItsObservations() {
    const QString observations = writeObservations("2\n2\n9\n");
    window->setObservationsPrompt([observations] { return std::optional<QString>(observations); });
    choose(QString::fromUtf8("Observed data\u2026"));
    const QString path = folder.filePath("scenario.json");
    QVERIFY(window->saveScenario(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // These are plain text searches, so they depend on the spacing of the written JSON as well as
    // on its values. The repeated 2 must be kept.
    QVERIFY(content.contains("\"version\": 2"));
    QVERIFY(content.contains("\"observations\": [2, 2, 9]"));

    // A second window starts with the default distribution, which proves that what it shows after
    // openScenario came from the file.
    QVERIFY(openWindow());
    QCOMPARE(selector()->currentText(), QStringLiteral("Two-moment fit"));
    QVERIFY(window->openScenario(path));
    QCOMPARE(selector()->currentText(), QString::fromUtf8("Observed data\u2026"));
    // The mean is worked out from the observations: 13 / 3 = 4.33333.
    QCOMPARE(edit("Edit1")->text(), QStringLiteral("4.33333"));
    QVERIFY(!edit("Edit1")->isEnabled());
    QVERIFY(messages.isEmpty());
}

void WindowDemandTest::runningWorkDisablesTheSelector() {
    type("Edit1", "10");
    choose("Poisson");
    BlockingOptimizer blocking;
    // Replaces the optimizer set in init() by one that keeps the run going, so the disabled state
    // can be checked before Escape ends it.
    window->setOptimizer(blocking.function());
    click("Button1");
    QTRY_VERIFY(window->state().optimizationRunning);
    QVERIFY(!selector()->isEnabled());
    QVERIFY(!edit("Edit1")->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!window->state().optimizationRunning);
    QVERIFY(selector()->isEnabled());
    QVERIFY(edit("Edit1")->isEnabled());
    QVERIFY(!edit("Edit2")->isEnabled());  // Poisson's s(D) stays the root of E[D]
}

QTEST_MAIN(WindowDemandTest)
#include "window_demand_test.moc"
