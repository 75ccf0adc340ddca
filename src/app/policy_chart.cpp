/*
 * Plots a policy's stock and orders as two lines over the periods, and exports a chart view to
 * PNG, SVG or the clipboard. Points enter through appendPeriod, which widens the running extremes.
 * It ends in rescale, as do clearPoints and the setters of the visible window; rescale works out
 * that window and the common vertical scale, then announces the window through shownRangeChanged.
 * File exports lay the chart out at the report size for the drawing and then give it back its size
 * on screen.
 */
#include "app/policy_chart.h"

#include <QChart>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFileDialog>
#include <QGraphicsLayout>
#include <QGuiApplication>
#include <QImage>
#include <QLegend>
#include <QLineSeries>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QSvgGenerator>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace quendar {
namespace {

// A value range on whole ticks that never collapses to a point and always shows 0, where stock
// and orders start.
void ApplyRange(QValueAxis* axis, double low, double high) {
    low = std::min(low, 0.0);
    // With nothing but zeros the span would be 0; this makes the range 0 to 1.
    if (high <= low) high = low + 1;
    // For -3 to 47 the span of 50 over 4 intervals gives a step of 20, and rounding outwards to
    // whole steps gives a range of -20 to 60.
    const double step = NiceStep(high - low, 4, 1e-6);
    axis->setTickInterval(step);
    axis->setRange(std::floor(low / step) * step, std::ceil(high / step) * step);
}

}  // namespace

double NiceStep(double span, double intervals, double smallest) {
    // The floor also keeps a zero span out of the logarithm below, so `smallest` must be positive.
    const double rough = std::max(span / intervals, smallest);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // The first factor that reaches the rough step wins: a span of 199 in 8 intervals is 24.875
    // apart, the power is 10, and 50 is chosen because 20 is too small. The tiny tolerance keeps a
    // rounding error from pushing an exact 20 up to 50.
    for (double factor : {1.0, 2.0, 5.0})
        if (rough <= factor * power * (1 + 1e-9)) return factor * power;
    // Reached when the rough step is above 5 powers: 70 becomes 100.
    return 10 * power;
}

void ApplyChartLook(QChart* chart, const QFont& font) {
    QFont titleFont = font;
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    chart->setMargins(QMargins(4, 2, 4, 2));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);
    chart->legend()->setFont(font);
}

namespace {

// Draws the chart at the report's size, whatever the size of the window: its labels laid out for
// kReportSize, then the chart back at the size the window gives it.
void RenderReport(QChartView* view, QPainter& painter) {
    QChart* chart = view->chart();
    const QSizeF shown = chart->size();
    chart->resize(kReportSize);
    // A resize alone leaves the new layout to the event loop; activating it here places the labels
    // before they are drawn.
    chart->layout()->activate();
    // The source rectangle starts at the chart's own position in the scene, so that the chart
    // fills the target exactly.
    view->scene()->render(&painter, QRectF(QPointF(0, 0), kReportSize),
                          QRectF(chart->pos(), kReportSize));
    chart->resize(shown);
    chart->layout()->activate();
}

}  // namespace

QImage ChartReportImage(QChartView* view) {
    QImage image(kReportSize.toSize() * kReportScale, QImage::Format_ARGB32_Premultiplied);
    // With this ratio the painter works in 800 x 450 units on 1600 x 900 pixels, so RenderReport
    // needs no scaling of its own.
    image.setDevicePixelRatio(kReportScale);
    // A new QImage has undefined pixels, so it has to be filled before anything is painted.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    RenderReport(view, painter);
    painter.end();
    return image;
}

bool SaveChartPng(QChartView* view, const QString& path) {
    return ChartReportImage(view).save(path, "PNG");
}

bool SaveChartSvg(QChartView* view, const QString& path) {
    QSvgGenerator generator;
    generator.setFileName(path);
    generator.setSize(kReportSize.toSize() * kReportScale);
    // The view box maps the same 800 x 450 units onto the doubled size, as the pixel ratio does
    // for the PNG.
    generator.setViewBox(QRectF(QPointF(0, 0), kReportSize));
    generator.setTitle(view->chart()->title());
    QPainter painter;
    // Fails when the file cannot be opened for writing; nothing has been resized by then.
    if (!painter.begin(&generator)) return false;
    RenderReport(view, painter);
    return painter.end();
}

void CopyChartImage(QChartView* view) { QGuiApplication::clipboard()->setPixmap(view->grab()); }

void SaveChartWithDialog(QChartView* view, bool svg) {
    const QString kind = svg ? QStringLiteral("svg") : QStringLiteral("png");
    // The title's first word in lower case: "Base policy" suggests base-chart.png.
    const QString name = view->chart()->title().section(QLatin1Char(' '), 0, 0).toLower();
    const QString path = QFileDialog::getSaveFileName(
        view, PolicyChart::tr("Save chart"), QStringLiteral("%1-chart.%2").arg(name, kind),
        svg ? PolicyChart::tr("SVG images (*.svg)") : PolicyChart::tr("PNG images (*.png)"));
    // An empty path means the dialog was cancelled, which is no failure and gets no message.
    if (path.isEmpty()) return;
    if (!(svg ? SaveChartSvg(view, path) : SaveChartPng(view, path)))
        QMessageBox::warning(view, PolicyChart::tr("Save chart"),
                             PolicyChart::tr("Cannot write %1.").arg(path));
}

QMenu* MakeChartMenu(QChartView* view, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("ChartMenu"));
    QAction* png = menu->addAction(PolicyChart::tr("Save as PNG..."));
    png->setObjectName(QStringLiteral("SavePngAction"));
    // The view is the connection's context, so the action does nothing once the view is destroyed,
    // even if the menu lives on under another parent.
    QObject::connect(png, &QAction::triggered, view, [view] { SaveChartWithDialog(view, false); });
    QAction* svg = menu->addAction(PolicyChart::tr("Save as SVG..."));
    svg->setObjectName(QStringLiteral("SaveSvgAction"));
    QObject::connect(svg, &QAction::triggered, view, [view] { SaveChartWithDialog(view, true); });
    QAction* copy = menu->addAction(PolicyChart::tr("Copy image"));
    copy->setObjectName(QStringLiteral("CopyImageAction"));
    QObject::connect(copy, &QAction::triggered, view, [view] { CopyChartImage(view); });
    return menu;
}

PolicyChart::PolicyChart(const QString& title, const QString& inventoryName,
                         const QString& ordersName, QWidget* parent)
    : QChartView(parent),
      inventory(new QLineSeries),
      orders(new QLineSeries),
      time(new QValueAxis),
      inventoryValues(new QValueAxis),
      orderValues(new QValueAxis) {
    auto* chart = new QChart;
    chart->setTitle(title);
    ApplyChartLook(chart, font());
    chart->legend()->setAlignment(Qt::AlignRight);

    inventory->setName(inventoryName);
    orders->setName(ordersName);
    inventory->setColor(Qt::red);
    orders->setColor(Qt::darkGreen);
    chart->addSeries(inventory);
    chart->addSeries(orders);

    time->setTitleText(tr("Period"));
    // Short enough to stand beside a chart at its least height.
    inventoryTitle = tr("Stock, items");
    ordersTitle = tr("Order, items");
    inventoryValues->setTitleText(inventoryTitle);
    orderValues->setTitleText(ordersTitle);
    time->setLabelFormat("%d");
    for (QValueAxis* axis : {time, inventoryValues, orderValues}) {
        // Dynamic ticks stand at multiples of the interval counted from the anchor 0, so they stay
        // on round numbers while the range moves.
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(0);
    }
    inventoryValues->setLabelFormat("%g");
    orderValues->setLabelFormat("%g");
    inventoryValues->setLinePenColor(Qt::red);
    orderValues->setLinePenColor(Qt::darkGreen);
    // Tick labels and axis titles a size smaller than the window's text, so that a short chart
    // keeps them whole.
    QFont axisFont = font();
    axisFont.setPointSizeF(axisFont.pointSizeF() * 0.85);
    for (QValueAxis* axis : {time, inventoryValues, orderValues}) {
        axis->setLabelsFont(axisFont);
        axis->setTitleFont(axisFont);
    }
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(inventoryValues, Qt::AlignLeft);
    chart->addAxis(orderValues, Qt::AlignRight);
    // A series can only be attached to an axis after both have been added to the chart.
    inventory->attachAxis(time);
    inventory->attachAxis(inventoryValues);
    orders->attachAxis(time);
    orders->attachAxis(orderValues);

    setChart(chart);
    setRenderHint(QPainter::Antialiasing);
    // The least height at which the period axis keeps its tick labels beside the title, the
    // legend and the period axis' title: below it the window scrolls.
    setMinimumSize(320, kMinimumChartHeight);

    connect(inventory, &QLineSeries::hovered, this, [this](const QPointF& point, bool entered) {
        showPointTip(point, entered, inventory->name());
    });
    connect(orders, &QLineSeries::hovered, this, [this](const QPointF& point, bool entered) {
        showPointTip(point, entered, orders->name());
    });
    // A chart too short for them names only the unit on its vertical axes: the lines' names are in
    // the legend.
    connect(chart, &QChart::plotAreaChanged, this, [this](const QRectF& area) {
        const QFontMetrics metrics(inventoryValues->titleFont());
        const auto fitted = [&](const QString& title) {
            // Vertical titles are drawn sideways, so the width of the text is held against the
            // height of the plot area, with 8 pixels to spare.
            return metrics.horizontalAdvance(title) + 8 <= area.height() ? title : tr("items");
        };
        inventoryValues->setTitleText(fitted(inventoryTitle));
        orderValues->setTitleText(fitted(ordersTitle));
    });
    rescale();
}

bool PolicyChart::savePng(const QString& path) const {
    // Exporting resizes the chart for a moment and so needs a view that is not const; the size is
    // restored before the call returns.
    return SaveChartPng(const_cast<PolicyChart*>(this), path);
}

bool PolicyChart::saveSvg(const QString& path) const {
    return SaveChartSvg(const_cast<PolicyChart*>(this), path);
}

void PolicyChart::copyImage() const { CopyChartImage(const_cast<PolicyChart*>(this)); }

void PolicyChart::saveWithDialog(bool svg) { SaveChartWithDialog(this, svg); }

QMenu* PolicyChart::makeContextMenu(QWidget* parent) { return MakeChartMenu(this, parent); }

void PolicyChart::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu(this);
    // popup returns at once, so the menu must outlive this function; each request builds a new
    // one, which deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void PolicyChart::clearPoints() {
    // A new run follows its latest periods again, even if the old one was panned back.
    followLatest = true;
    firstShown = 0;
    inventory->clear();
    orders->clear();
    labels.clear();
    rescale();
}

void PolicyChart::setStale(bool stale, const QString& why) {
    setProperty("stale", stale);
    setToolTip(stale ? why : QString());
    chart()->setOpacity(stale ? 0.4 : 1.0);
}

void PolicyChart::appendPeriod(const QString& label, double inventoryValue, double orderValue) {
    // The count before appending is the new point's index, so x, the position in both series and
    // the position in `labels` agree; showPointTip relies on that.
    const double x = inventory->count();
    // The first point replaces the extremes left from before the last clear instead of widening
    // them.
    if (labels.isEmpty()) {
        inventoryLow = inventoryHigh = inventoryValue;
        orderLow = orderHigh = orderValue;
    } else {
        inventoryLow = std::min(inventoryLow, inventoryValue);
        inventoryHigh = std::max(inventoryHigh, inventoryValue);
        orderLow = std::min(orderLow, orderValue);
        orderHigh = std::max(orderHigh, orderValue);
    }
    labels.append(label);
    inventory->append(x, inventoryValue);
    orders->append(x, orderValue);
    rescale();
}

void PolicyChart::setRecentPeriods(int periods) {
    // At least two periods, so that the window has a width.
    recentPeriods = std::max(periods, 2);
    rescale();
}

void PolicyChart::setWholeRun(bool whole) {
    wholeRun = whole;
    rescale();
}

void PolicyChart::setFirstShown(int first) {
    // The furthest useful start: with 500 periods and a window of 200 it is 300. Panning to 300
    // turns following on again, while 120 holds the view at points 120 to 319.
    const int latest = std::max<int>(labels.size() - recentPeriods, 0);
    firstShown = std::clamp(first, 0, latest);
    followLatest = firstShown == latest;
    rescale();
}

int PolicyChart::shownPeriods() const {
    // firstShown never lies past the last full window, so the count does not depend on it.
    return wholeRun ? static_cast<int>(labels.size())
                    : std::min<int>(recentPeriods, static_cast<int>(labels.size()));
}

void PolicyChart::rescale() {
    const int count = static_cast<int>(labels.size());
    const int latest = std::max(count - recentPeriods, 0);
    // Showing the whole run overwrites the panned position: switched off again, the view starts at
    // 0 if it had been panned back, or jumps to the latest periods if it was following.
    if (wholeRun) {
        firstShown = 0;
    } else if (followLatest || firstShown > latest) {
        firstShown = latest;
    }
    const double first = firstShown;
    // The last index on view: 300 + 200 - 1 = 499 for 500 points. With no point or a single one,
    // first + 1 keeps the axis from collapsing.
    const double last = std::max<double>(
        wholeRun ? count - 1 : std::min(count, firstShown + recentPeriods) - 1, first + 1);
    time->setRange(first, last);
    time->setTickAnchor(0);
    // Never less than 1 apart, because the labels are whole numbers and would otherwise repeat.
    time->setTickInterval(NiceStep(last - first, 8, 1));
    // Both lines on one scale, so that stock and orders compare at a glance.
    const double low = labels.isEmpty() ? 0 : std::min(inventoryLow, orderLow);
    const double high = labels.isEmpty() ? 1 : std::max(inventoryHigh, orderHigh);
    ApplyRange(inventoryValues, low, high);
    ApplyRange(orderValues, low, high);
    emit shownRangeChanged(firstShown, shownPeriods(), count);
}

void PolicyChart::showPointTip(const QPointF& point, bool entered, const QString& what) {
    // The mouse may be anywhere along the line, so its x is rounded to the nearest period: 11.6
    // reads point 12. The tip then shows that point's stored value, not the height under the
    // mouse.
    const auto index = static_cast<qsizetype>(std::lround(point.x()));
    if (!entered || index < 0 || index >= labels.size()) {
        QToolTip::hideText();
        return;
    }
    // The line is found by its name, so the two names given to the constructor must differ.
    const QLineSeries* series = what == inventory->name() ? inventory : orders;
    QToolTip::showText(QCursor::pos(),
                       tr("Period %1\n%2: %3")
                           .arg(labels[index].trimmed(), what)
                           .arg(series->at(static_cast<int>(index)).y(), 0, 'f', 2),
                       this);
}

}  // namespace quendar
