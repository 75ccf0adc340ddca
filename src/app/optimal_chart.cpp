#include "app/optimal_chart.h"

#include <QChart>
#include <QColorAxis>
#include <QContextMenuEvent>
#include <QCursor>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QPen>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "app/policy_chart.h"

namespace quendar {
namespace {

// A parameter of a policy's exact evaluation, as it was evaluated.
std::optional<double> ExactParameter(const OptimalOutcome& outcome, const char* policy,
                                     const char* key) {
    for (const PolicyGap& gap : outcome.policies) {
        if (gap.name != policy || !gap.exact) continue;
        for (const NamedValue& p : gap.exact->parameters)
            if (p.key == key) return static_cast<double>(p.value);
    }
    return std::nullopt;
}

// S of the base-stock rule; S and r of the capped base-stock rule.
struct Rules {
    std::optional<double> level;
    std::optional<double> cappedLevel;
    std::optional<double> cap;
};

Rules RulesOf(const OptimalOutcome& outcome) {
    Rules rules;
    rules.level = ExactParameter(outcome, "BS", "S");
    const std::optional<double> level = ExactParameter(outcome, "CBS", "S");
    const std::optional<double> cap = ExactParameter(outcome, "CBS", "r");
    if (level && cap) {
        rules.cappedLevel = level;
        rules.cap = cap;
    }
    return rules;
}

QString Figure(double x) { return QString::number(x, 'g', 6); }

// From dark violet for the least order through teal to yellow for the largest: the order reads
// from the lightness alone, in grey too.
QLinearGradient OrderGradient() {
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, 1));
    gradient.setColorAt(0.0, QColor(0x44, 0x01, 0x54));
    gradient.setColorAt(0.25, QColor(0x3b, 0x52, 0x8b));
    gradient.setColorAt(0.5, QColor(0x21, 0x91, 0x8c));
    gradient.setColorAt(0.75, QColor(0x5e, 0xc9, 0x62));
    gradient.setColorAt(1.0, QColor(0xfd, 0xe7, 0x25));
    return gradient;
}

// The axis over [low, high], with ticks at round values no closer than the chain's step.
void SetRange(QValueAxis* axis, double low, double high, double step) {
    if (!(high > low)) high = low + 1;
    axis->setRange(low, high);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(NiceStep(high - low, 8, step));
    axis->setLabelFormat("%g");
}

// The part of the line x + y = c inside [x0, x1] x [y0, y1].
QList<QPointF> DiagonalInBox(double c, double x0, double x1, double y0, double y1) {
    const double from = std::max(x0, c - y1);
    const double to = std::min(x1, c - y0);
    if (from > to) return {};
    return {QPointF(from, c - from), QPointF(to, c - to)};
}

// What a base-stock rule orders at inventory position x: up to S, at most the cap when it has one.
double RuleOrder(double x, double level, std::optional<double> cap) {
    double order = std::max(level - x, 0.0);
    if (cap) order = std::min(order, *cap);
    return order;
}

// The rule's orders over [x0, x1], straight between its bends.
QList<QPointF> RuleInRange(double x0, double x1, double level, std::optional<double> cap) {
    std::vector<double> xs = {x0, x1, level};
    if (cap) xs.push_back(level - *cap);
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    QList<QPointF> points;
    for (const double x : xs)
        if (x >= x0 && x <= x1) points.append(QPointF(x, RuleOrder(x, level, cap)));
    return points;
}

QLineSeries* AddLine(QChart* chart, QValueAxis* x, QValueAxis* y, const QString& name,
                     const QList<QPointF>& points, const QColor& color, Qt::PenStyle style) {
    auto* line = new QLineSeries;
    line->setName(name);
    QPen pen(color);
    pen.setWidthF(2.5);
    pen.setStyle(style);
    line->setPen(pen);
    line->append(points);
    chart->addSeries(line);
    line->attachAxis(x);
    line->attachAxis(y);
    return line;
}

const QColor kBaseStockColor(0xd6, 0x27, 0x28);
const QColor kCappedColor(0xff, 0x7f, 0x0e);

}  // namespace

OptimalChart::OptimalChart(QWidget* parent) : QChartView(parent) {
    setObjectName(QStringLiteral("OptimalChart"));
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(420, 300);
    setFocusPolicy(Qt::NoFocus);
    showNothing();
}

QChart* OptimalChart::startChart(const QString& title, const QString& xTitle,
                                 const QString& yTitle) {
    colors = nullptr;
    heat = nullptr;
    heatOrders.clear();
    orders = nullptr;
    least = largest = baseStock = capped = nullptr;

    auto* chart = new QChart;
    chart->setTitle(title);
    ApplyChartLook(chart, font());
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    xAxis = new QValueAxis;
    yAxis = new QValueAxis;
    xAxis->setTitleText(xTitle);
    yAxis->setTitleText(yTitle);
    for (QValueAxis* axis : {xAxis, yAxis}) {
        axis->setLabelsFont(font());
        axis->setTitleFont(font());
    }
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    // The view owns the chart it shows, but not one it showed before.
    QChart* previous = this->chart();
    setChart(chart);
    delete previous;
    return chart;
}

void OptimalChart::showNothing() { startChart(tr("Optimal policy"), tr("Stock"), tr("Order")); }

void OptimalChart::showPolicy(const OptimalOutcome& outcome) {
    const OptimalPolicyResult& optimal = outcome.optimal;
    cell = static_cast<double>(optimal.step);
    if (optimal.orders.empty()) {
        showNothing();
    } else if (optimal.leadTime == 2) {
        showHeatMap(outcome);
    } else {
        showOrders(outcome, optimal.leadTime > 2);
    }
}

void OptimalChart::showHeatMap(const OptimalOutcome& outcome) {
    QChart* chart = startChart(tr("Optimal order by stock and outstanding order"), tr("Stock"),
                               tr("Outstanding order"));
    QList<QPointF> points;
    double xLow = 0, xHigh = 0, yLow = 0, yHigh = 0, low = 0, high = 0;
    for (const OptimalOrder& row : outcome.optimal.orders) {
        const double x = static_cast<double>(row.stock);
        const double y = static_cast<double>(row.outstanding.at(0));
        const double order = static_cast<double>(row.order);
        if (points.isEmpty()) {
            xLow = xHigh = x;
            yLow = yHigh = y;
            low = high = order;
        }
        xLow = std::min(xLow, x);
        xHigh = std::max(xHigh, x);
        yLow = std::min(yLow, y);
        yHigh = std::max(yHigh, y);
        low = std::min(low, order);
        high = std::max(high, order);
        points.append(QPointF(x, y));
        heatOrders.append(order);
    }
    heat = new QScatterSeries;
    heat->setName(tr("Optimal order"));
    heat->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    heat->setPen(Qt::NoPen);
    heat->append(points);
    chart->addSeries(heat);
    heat->attachAxis(xAxis);
    heat->attachAxis(yAxis);

    colors = new QColorAxis;
    colors->setTitleText(tr("Order"));
    colors->setTitleFont(font());
    colors->setLabelsFont(font());
    colors->setGradient(OrderGradient());
    colors->setSize(14);
    colors->setAutoRange(false);
    if (!(high > low)) high = low + cell;
    colors->setRange(low, high);
    // A tick at every order when there are few.
    const auto values = static_cast<int>(std::lround((high - low) / cell)) + 1;
    colors->setTickCount(values <= 11 ? values : 6);
    chart->addAxis(colors, Qt::AlignRight);
    heat->attachAxis(colors);
    heat->colorBy(heatOrders);
    // The colour scale says what the colours mean.
    for (QLegendMarker* marker : chart->legend()->markers(heat)) marker->setVisible(false);

    cells = QRectF(xLow - cell / 2, yLow - cell / 2, xHigh - xLow + cell, yHigh - yLow + cell);
    SetRange(xAxis, cells.left(), cells.right(), cell);
    SetRange(yAxis, cells.top(), cells.bottom(), cell);
    const Rules rules = RulesOf(outcome);
    baseStockSum = rules.level;
    cappedSum.reset();
    if (rules.cap) cappedSum = *rules.cappedLevel - *rules.cap;
    if (baseStockSum)
        baseStock = AddLine(
            chart, xAxis, yAxis,
            tr("BS rule: stock + outstanding = S = %1").arg(Figure(*rules.level)),
            DiagonalInBox(*baseStockSum, cells.left(), cells.right(), cells.top(), cells.bottom()),
            kBaseStockColor, Qt::SolidLine);
    if (cappedSum)
        capped = AddLine(
            chart, xAxis, yAxis,
            tr("CBS rule: stock + outstanding = S \u2212 r = %1 \u2212 %2")
                .arg(Figure(*rules.cappedLevel), Figure(*rules.cap)),
            DiagonalInBox(*cappedSum, cells.left(), cells.right(), cells.top(), cells.bottom()),
            kCappedColor, Qt::DashLine);

    connect(chart, &QChart::plotAreaChanged, this, [this] { fitCells(); });
    connect(heat, &QScatterSeries::hovered, this,
            [this](const QPointF& point, bool entered) { showCellTip(point, entered); });
    fitCells();
}

void OptimalChart::showOrders(const OptimalOutcome& outcome, bool byPosition) {
    QChart* chart = byPosition ? startChart(tr("Optimal orders by inventory position"),
                                            tr("Inventory position"), tr("Order"))
                               : startChart(tr("Optimal order by stock"), tr("Stock"), tr("Order"));
    const std::vector<OptimalOrder>& rows = outcome.optimal.orders;
    double xLow = 0, xHigh = 0, high = 0;
    const auto take = [&](const QList<QPointF>& points) {
        for (const QPointF& p : points) high = std::max(high, p.y());
    };
    if (byPosition) {
        // Many states share a position: the least and the largest of their orders.
        std::map<Real, std::pair<Real, Real>> range;
        for (const OptimalOrder& row : rows) {
            const auto [at, fresh] = range.try_emplace(row.position, row.order, row.order);
            if (!fresh) {
                at->second.first = std::min(at->second.first, row.order);
                at->second.second = std::max(at->second.second, row.order);
            }
        }
        least = new QLineSeries;
        least->setName(tr("Least optimal order"));
        least->setColor(QColor(0x1f, 0x5f, 0xbf));
        largest = new QLineSeries;
        largest->setName(tr("Largest optimal order"));
        largest->setColor(QColor(0x2c, 0xa0, 0x2c));
        for (const auto& [position, span] : range) {
            least->append(static_cast<double>(position), static_cast<double>(span.first));
            largest->append(static_cast<double>(position), static_cast<double>(span.second));
        }
        for (QLineSeries* series : {largest, least}) {
            series->setPointsVisible(true);
            QPen pen = series->pen();
            pen.setWidthF(2);
            series->setPen(pen);
            chart->addSeries(series);
            take(series->points());
        }
        xLow = static_cast<double>(range.begin()->first);
        xHigh = static_cast<double>(range.rbegin()->first);
    } else {
        orders = new QScatterSeries;
        orders->setName(tr("Optimal order"));
        orders->setColor(QColor(0x1f, 0x5f, 0xbf));
        orders->setBorderColor(QColor(0x1f, 0x5f, 0xbf));
        orders->setMarkerSize(9);
        xLow = xHigh = static_cast<double>(rows.front().stock);
        for (const OptimalOrder& row : rows) {
            const double x = static_cast<double>(row.stock);
            xLow = std::min(xLow, x);
            xHigh = std::max(xHigh, x);
            orders->append(x, static_cast<double>(row.order));
        }
        chart->addSeries(orders);
        take(orders->points());
    }
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    }

    const double x0 = xLow - cell / 2, x1 = xHigh + cell / 2;
    const Rules rules = RulesOf(outcome);
    if (rules.level) {
        baseStock = AddLine(chart, xAxis, yAxis, tr("BS rule, S = %1").arg(Figure(*rules.level)),
                            RuleInRange(x0, x1, *rules.level, std::nullopt), kBaseStockColor,
                            Qt::SolidLine);
        take(baseStock->points());
    }
    if (rules.cap) {
        capped = AddLine(
            chart, xAxis, yAxis,
            tr("CBS rule, S = %1, r = %2").arg(Figure(*rules.cappedLevel), Figure(*rules.cap)),
            RuleInRange(x0, x1, *rules.cappedLevel, rules.cap), kCappedColor, Qt::DashLine);
        take(capped->points());
    }
    SetRange(xAxis, x0, x1, cell);
    SetRange(yAxis, -cell / 2, high + cell / 2, cell);
}

// Stock and outstanding orders are both items: one scale on both axes, so that the cells are
// square and the rules' lines run at 45 degrees; each state's square fills its cell. A change of
// the scale below 3 % is left alone, for the new range's labels may change the plot area again.
void OptimalChart::fitCells() {
    if (!heat || fitting) return;
    fitting = true;
    const QRectF area = chart()->plotArea();
    if (!(area.width() > 0 && area.height() > 0)) {
        fitting = false;
        return;
    }
    const double perPixel = std::max(cells.width() / area.width(), cells.height() / area.height());
    const double right = cells.left() + perPixel * area.width();
    const double top = cells.top() + perPixel * area.height();
    const auto far = [](double now, double wanted, double span) {
        return std::fabs(now - wanted) > 0.03 * span;
    };
    if (far(xAxis->max(), right, right - cells.left()) ||
        far(yAxis->max(), top, top - cells.top())) {
        SetRange(xAxis, cells.left(), right, cell);
        SetRange(yAxis, cells.top(), top, cell);
    }
    const double width = area.width() * cell / (xAxis->max() - xAxis->min());
    const double height = area.height() * cell / (yAxis->max() - yAxis->min());
    heat->setMarkerSize(std::max(2.0, std::min(width, height)));
    const auto diagonal = [&](double sum) {
        return DiagonalInBox(sum, xAxis->min(), xAxis->max(), yAxis->min(), yAxis->max());
    };
    if (baseStock) baseStock->replace(diagonal(*baseStockSum));
    if (capped) capped->replace(diagonal(*cappedSum));
    fitting = false;
}

void OptimalChart::showCellTip(const QPointF& point, bool entered) {
    if (!entered || !heat) {
        QToolTip::hideText();
        return;
    }
    const QList<QPointF> points = heat->points();
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (std::fabs(points[i].x() - point.x()) <= cell / 2 &&
            std::fabs(points[i].y() - point.y()) <= cell / 2) {
            QToolTip::showText(
                QCursor::pos(),
                tr("Stock %1, outstanding order %2: order %3")
                    .arg(Figure(points[i].x()), Figure(points[i].y()), Figure(heatOrders[i])),
                this);
            return;
        }
    }
}

void OptimalChart::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = MakeChartMenu(this, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace quendar
