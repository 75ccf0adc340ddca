// The focus ring: the control with the keyboard focus stands out by a ring of the highlight colour.

#include "app/window_style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

class WindowStyleTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { quendar::UseWindowStyle(); }
    void focusedControlShowsARing_data();
    void focusedControlShowsARing();
};

namespace {

// Pixels of the widget's picture within a small distance of the highlight colour.
int HighlightPixels(QWidget* widget) {
    const QColor highlight = widget->palette().color(QPalette::Highlight);
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - highlight.red()) + qAbs(c.green() - highlight.green()) +
                    qAbs(c.blue() - highlight.blue()) <
                60)
                ++count;
        }
    return count;
}

}  // namespace

void WindowStyleTest::focusedControlShowsARing_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("push button") << "button";
    QTest::newRow("check box") << "check";
    QTest::newRow("drop-down list") << "combo";
}

void WindowStyleTest::focusedControlShowsARing() {
    QFETCH(QString, kind);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QWidget* control = nullptr;
    if (kind == "button") {
        control = new QPushButton("Next period");
    } else if (kind == "check") {
        control = new QCheckBox("Whole run");
    } else {
        auto* combo = new QComboBox;
        combo->addItem("Two-moment fit");
        control = combo;
    }
    auto* other = new QPushButton("Simulation");
    layout->addWidget(control);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    const int without = HighlightPixels(control);
    control->setFocus();
    QTRY_VERIFY(control->hasFocus());
    const int with = HighlightPixels(control);
    // A ring two pixels wide around the control: most of twice its perimeter.
    const int perimeter = 2 * (control->width() + control->height());
    QVERIFY2(with - without >= perimeter, qPrintable(QString("%1 highlight pixels with focus, %2 "
                                                             "without, perimeter %3")
                                                         .arg(with)
                                                         .arg(without)
                                                         .arg(perimeter)));
}

QTEST_MAIN(WindowStyleTest)
#include "window_style_test.moc"
