#include "app/search_view.h"

#include <QChart>
#include <QChartView>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QScreen>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QXYSeries>
#include <algorithm>
#include <cmath>

#include "app/controls.h"
#include "app/policy_chart.h"
#include "common/number_text.h"
#include "optimization/search_point.h"

namespace quendar {
namespace {

QString Fixed(Real x, int decimals) { return FromStd(FormatFigure(x, 0, decimals)); }

QPointF Point(const SearchPoint& point) {
    return {static_cast<double>(point.parameter), static_cast<double>(point.value)};
}

// A range with a margin of 5 % on each side that never collapses to a point.
void ApplyRange(QValueAxis* axis, double low, double high) {
    if (!(high > low)) {
        const double pad = std::max(std::fabs(low) * 0.05, 1e-6);
        low -= pad;
        high += pad;
    }
    const double margin = (high - low) * 0.05;
    axis->setRange(low - margin, high + margin);
    axis->applyNiceNumbers();
}

}  // namespace

SearchView::SearchView(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SearchView"));
    setWindowTitle(tr("Search of the optimization"));
    auto* layout = new QVBoxLayout(this);
    head = new QLabel;
    head->setObjectName(QStringLiteral("SearchHeading"));
    head->setWordWrap(true);
    layout->addWidget(head);

    auto* row = new QHBoxLayout;
    for (PolicyKind kind : kPolicies) {
        charts[PolicyIndex(kind)] = makeChart(kind);
        auto* column = new QVBoxLayout;
        column->addWidget(chartView(kind), 1);
        column->addWidget(summary(kind));
        row->addLayout(column, 1);
    }
    layout->addLayout(row, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    gridButton = buttons->addButton(tr("Cost grid..."), QDialogButtonBox::ActionRole);
    gridButton->setObjectName(QStringLiteral("CostGridButton"));
    gridButton->setToolTip(
        tr("Evaluates the cost at evenly spaced S and Q from the lowest to the highest point "
           "each search evaluated"));
    connect(gridButton, &QPushButton::clicked, this, &SearchView::gridRequested);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    // Three charts side by side where the screen has room, within it where it has not.
    QSize size(1200, 460);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() - QSize(16, 40));
    resize(size.expandedTo(minimumSizeHint()));
    showNoSearch();
}

SearchView::Chart SearchView::makeChart(PolicyKind kind) {
    Chart c;
    auto* chart = new QChart;
    const bool target = !SearchedByCost(kind);
    const QString parameter = QString::fromLatin1(ParameterName(kind));
    chart->setTitle(target ? tr("%1: interval ratio against the %2").arg(NameOf(kind), parameter)
                           : tr("%1: cost against %2").arg(NameOf(kind), parameter));
    ApplyChartLook(chart, font());
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);

    c.x = new QValueAxis;
    c.y = new QValueAxis;
    c.x->setTitleText(target ? parameter : tr("%1, items").arg(parameter));
    c.y->setTitleText(target ? tr("Interval ratio") : tr("Cost per period"));
    chart->addAxis(c.x, Qt::AlignBottom);
    chart->addAxis(c.y, Qt::AlignLeft);

    if (!target) {
        c.grid = new QLineSeries;
        c.grid->setName(tr("Grid"));
        c.grid->setColor(QColor(0x99, 0x99, 0x99));
        c.grid->setPointsVisible(true);
        chart->addSeries(c.grid);
    }
    c.evaluated = new QScatterSeries;
    c.evaluated->setName(target ? tr("Steps") : tr("Evaluated"));
    c.evaluated->setColor(QColor(0x1f, 0x5f, 0xbf));
    c.evaluated->setBorderColor(QColor(0x1f, 0x5f, 0xbf));
    c.evaluated->setMarkerSize(7);
    chart->addSeries(c.evaluated);
    if (target) {
        threshold = new QLineSeries;
        threshold->setName(tr("Threshold (2p + h) / h"));
        threshold->setColor(Qt::darkGreen);
        chart->addSeries(threshold);
        auto* line = new QLineSeries;
        line->setColor(Qt::red);
        line->setName(tr("Optimum"));
        c.optimum = line;
    } else {
        auto* point = new QScatterSeries;
        point->setName(tr("Optimum"));
        point->setColor(Qt::red);
        point->setBorderColor(Qt::red);
        point->setMarkerShape(QScatterSeries::MarkerShapeStar);
        point->setMarkerSize(16);
        c.optimum = point;
    }
    chart->addSeries(c.optimum);
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(c.x);
        series->attachAxis(c.y);
    }

    c.view = new QChartView(chart);
    c.view->setObjectName(QStringLiteral("%1SearchChart").arg(NameOf(kind)));
    c.view->setRenderHint(QPainter::Antialiasing);
    c.view->setMinimumSize(260, 220);
    c.summary = new QLabel;
    c.summary->setObjectName(QStringLiteral("%1SearchSummary").arg(NameOf(kind)));
    c.summary->setWordWrap(true);
    c.summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return c;
}

void SearchView::showNoSearch() {
    shown.clear();
    head->setText(tr("No optimization has finished yet: Optimize parameters first."));
    for (PolicyKind kind : kPolicies) {
        Chart& c = charts[PolicyIndex(kind)];
        c.evaluated->clear();
        c.optimum->clear();
        if (c.grid) c.grid->clear();
        c.summary->clear();
        c.searchText.clear();
        rescale(kind);
    }
    threshold->clear();
    gridButton->setEnabled(false);
}

void SearchView::showSearch(const ModelInputs& inputs, const std::vector<PolicyResult>& results) {
    showNoSearch();
    shown = results;
    head->setText(tr("The searches of the optimization for %1.").arg(InputsText(inputs)));
    for (const PolicyResult& result : results) {
        Chart& c = charts[PolicyIndex(result.kind)];
        QList<QPointF> points;
        for (const SearchPoint& point : result.searchPoints) points.append(Point(point));
        c.evaluated->replace(points);
        const int runs = static_cast<int>(result.searchPoints.size());
        if (!SearchedByCost(result.kind)) {
            c.searchText =
                tr("P3 target %1 after %2 steps; threshold %3. Costs %4 in the final run.")
                    .arg(Fixed(result.parameter, 3))
                    .arg(runs)
                    .arg(Fixed(result.searchThreshold, 2), Fixed(result.costs, 2));
            c.searchText +=
                tr(" The interval ratio is the mean square over the mean of the "
                   "periods between stock-outs; the search moves the target until "
                   "it meets the threshold (2p + h) / h.");
        } else {
            const QString name = QString::fromLatin1(ParameterName(result.kind));
            c.optimum->replace({QPointF(static_cast<double>(result.parameter),
                                        static_cast<double>(result.costs))});
            c.searchText =
                tr("%1 %2, costs %3; %4 points evaluated; within 1 % of the "
                   "least cost: %1 %5 to %6.")
                    .arg(name, Fixed(result.parameter, 2), Fixed(result.costs, 2))
                    .arg(runs)
                    .arg(Fixed(result.nearOptimalLow, 2), Fixed(result.nearOptimalHigh, 2));
            if (result.kind == PolicyKind::OrderQuantity) {
                c.searchText +=
                    tr(" The cost climbs steeply as Q nears E[D]: orders close to "
                       "the mean demand let the stock drift up for long stretches.");
            }
        }
        c.summary->setText(c.searchText);
        rescale(result.kind);
    }
    gridButton->setEnabled(true);
}

void SearchView::showGrids(const CostGridOutcome& outcome) {
    for (const CostGrid& grid : outcome.grids) {
        Chart& c = charts[PolicyIndex(grid.kind)];
        if (!c.grid) continue;
        QList<QPointF> points;
        for (const SearchPoint& point : grid.points) points.append(Point(point));
        c.grid->replace(points);
        const QString name = QString::fromLatin1(ParameterName(grid.kind));
        QString text = c.searchText;
        if (const SearchPoint* least = LeastPoint(grid.points)) {
            text += tr(" Grid of %1 points: least cost %2 at %3 %4")
                        .arg(grid.points.size())
                        .arg(Fixed(least->value, 2), name, Fixed(least->parameter, 2));
            if (grid.withinOnePercent)
                text += tr(", within 1 %: %1 %2 to %3")
                            .arg(name, Fixed(grid.withinOnePercent->low, 2),
                                 Fixed(grid.withinOnePercent->high, 2));
            text += QLatin1Char('.');
        }
        c.summary->setText(text);
        rescale(grid.kind);
    }
}

void SearchView::rescale(PolicyKind kind) {
    Chart& c = charts[PolicyIndex(kind)];
    bool any = false;
    double xLow = 0, xHigh = 1, yLow = 0, yHigh = 1;
    const auto take = [&](const QList<QPointF>& points) {
        for (const QPointF& p : points) {
            if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
            xLow = any ? std::min(xLow, p.x()) : p.x();
            xHigh = any ? std::max(xHigh, p.x()) : p.x();
            yLow = any ? std::min(yLow, p.y()) : p.y();
            yHigh = any ? std::max(yHigh, p.y()) : p.y();
            any = true;
        }
    };
    take(c.evaluated->points());
    if (c.grid) take(c.grid->points());
    if (SearchedByCost(kind)) take(c.optimum->points());
    const PolicyResult* result = nullptr;
    for (const PolicyResult& r : shown)
        if (r.kind == kind) result = &r;
    if (!SearchedByCost(kind) && result) {
        const double level = static_cast<double>(result->searchThreshold);
        const double target = static_cast<double>(result->parameter);
        take({QPointF(target, level)});
    }
    ApplyRange(c.x, xLow, xHigh);
    ApplyRange(c.y, yLow, yHigh);
    if (!SearchedByCost(kind) && result) {
        // The threshold across the whole width, the optimum across the whole height.
        const double level = static_cast<double>(result->searchThreshold);
        const double target = static_cast<double>(result->parameter);
        threshold->replace({QPointF(c.x->min(), level), QPointF(c.x->max(), level)});
        c.optimum->replace({QPointF(target, c.y->min()), QPointF(target, c.y->max())});
    }
}

}  // namespace quendar
