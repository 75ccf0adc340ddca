#include "app/policy_panel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>

#include "app/controls.h"
#include "app/orders_grid.h"
#include "app/policy_chart.h"

namespace quendar {
namespace {

struct PanelDesign {
    int averageCosts, averageInventory, satisfiedDemand, orderVolatility;
};
constexpr PanelDesign kDesigns[] = {{7, 8, 27, 28}, {11, 12, 29, 30}, {13, 14, 31, 32}};

}  // namespace

PolicyPanel::PolicyPanel(PolicyKind kind, QWidget* parent) : QGroupBox(parent) {
    const int index = static_cast<int>(PolicyIndex(kind));
    const PanelDesign& design = kDesigns[index];
    const int firstLabel = 18 + 6 * index;

    auto* layout = new QHBoxLayout(this);
    auto* left = new QGridLayout;
    left->setHorizontalSpacing(8);
    left->setVerticalSpacing(4);

    QLabel* title = MakeLabel(firstLabel, tr(PolicyTitle(kind)));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    const QString fromPeriod4 = tr("Shown from period 4 on");
    averageCosts = MakeOutputField(design.averageCosts, tr("Cost per period. %1").arg(fromPeriod4));
    averageInventory = MakeOutputField(design.averageInventory, tr("Items. %1").arg(fromPeriod4));
    satisfiedDemand =
        MakeOutputField(design.satisfiedDemand, tr("Percent of demand. %1").arg(fromPeriod4));
    orderVolatility = MakeOutputField(
        design.orderVolatility,
        tr("Coefficient of variation (standard deviation / mean). %1").arg(fromPeriod4));
    grid = new OrdersGrid;
    grid->setObjectName(QStringLiteral("StringGrid%1").arg(index + 1));

    left->addWidget(title, 0, 0, 1, 5);
    left->addWidget(
        MakeLabel(firstLabel + 1, tr("Average costs"), tr("Average costs until current period")), 1,
        0);
    left->addWidget(averageCosts, 1, 1);
    left->addWidget(MakeLabel(firstLabel + 2, tr("Average inventory"),
                              tr("Average inventory until current period")),
                    2, 0);
    left->addWidget(averageInventory, 2, 1);
    left->addItem(new QSpacerItem(8, 0), 1, 2);
    left->addWidget(MakeLabel(firstLabel + 3, tr(" Sat. demand (%)"),
                              tr("Percentage lost demand until current period")),
                    1, 3);
    left->addWidget(satisfiedDemand, 1, 4);
    left->addWidget(MakeLabel(firstLabel + 4, tr("Order volatility"),
                              tr("Coefficient of variation of repelnishment orders until current "
                                 "period")),
                    2, 3);
    left->addWidget(orderVolatility, 2, 4);
    left->addWidget(MakeLabel(firstLabel + 5, tr("Outstanding orders"),
                              tr("Replenishment orders outstanding at the start of the current "
                                 "period")),
                    3, 0, 1, 5);
    left->addWidget(grid, 4, 0, 1, 5);
    left->setRowStretch(5, 1);

    chart = new PolicyChart(tr("%1 policy").arg(NameOf(kind)), tr("Inventory"), tr("Orders"));
    chart->setObjectName(QStringLiteral("Chart%1").arg(index + 1));
    chart->inventorySeries()->setObjectName(QStringLiteral("Series%1").arg(2 * index + 1));
    chart->ordersSeries()->setObjectName(QStringLiteral("Series%1").arg(2 * index + 2));

    // Long runs show their most recent 200 periods: the slider pans back, "Whole run" shows all.
    slider = new QScrollBar(Qt::Horizontal);
    slider->setObjectName(QStringLiteral("PeriodSlider%1").arg(index + 1));
    slider->setToolTip(tr("Pans the chart over the periods of the run"));
    slider->setRange(0, 0);
    auto* wholeRun = new QCheckBox(tr("Whole run"));
    wholeRun->setObjectName(QStringLiteral("WholeRun%1").arg(index + 1));
    wholeRun->setToolTip(tr("Shows every period of the run instead of the most recent 200"));
    connect(wholeRun, &QCheckBox::toggled, chart, &PolicyChart::setWholeRun);
    connect(slider, &QScrollBar::valueChanged, chart, &PolicyChart::setFirstShown);
    connect(chart, &PolicyChart::shownRangeChanged, this, [this](int first, int shown, int total) {
        const QSignalBlocker quiet(slider);
        slider->setRange(0, std::max(total - shown, 0));
        slider->setPageStep(std::max(shown, 1));
        slider->setValue(first);
        slider->setEnabled(total > shown);
    });
    auto* view = new QHBoxLayout;
    view->addWidget(slider, 1);
    view->addWidget(wholeRun);
    auto* right = new QVBoxLayout;
    right->addWidget(chart, 1);
    right->addLayout(view);

    layout->addLayout(left);
    layout->addLayout(right, 1);
}

QString PolicyPanel::tabSeparated() const {
    QStringList lines{
        QStringLiteral("Average costs\tAverage inventory\tSat. demand (%)\tOrder volatility")};
    QStringList averages;
    for (const QLineEdit* field : averageFields()) averages << field->text().trimmed();
    lines << averages.join(QLatin1Char('\t'));
    lines << QString();
    for (int gridRow = 0; gridRow < grid->rowCount(); ++gridRow) {
        QStringList cells;
        for (int column = 0; column < grid->columnCount(); ++column) {
            const QTableWidgetItem* cell = grid->item(gridRow, column);
            cells << (cell ? cell->text().trimmed() : QString());
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void PolicyPanel::reset(std::int32_t leadTime, const GridTexts& orders) {
    setStale(false);
    grid->reset(leadTime, orders);
    chart->clearPoints();
    for (QLineEdit* field : averageFields()) field->clear();
}

void PolicyPanel::setStale(bool stale, const QString& why) {
    for (QLineEdit* field : averageFields())
        MarkStale(field, stale && !field->text().isEmpty(), why);
    grid->setStale(stale, why);
    chart->setStale(stale, why);
}

void PolicyPanel::showPeriod(const PolicyPeriodView& view) {
    grid->showTexts(view.grid);
    chart->appendPeriod(FromStd(view.chartLabel), static_cast<double>(view.inventoryPoint),
                        static_cast<double>(view.orderPoint));
    if (view.averages) {
        averageCosts->setText(FromStd(view.averages->averageCosts));
        averageInventory->setText(FromStd(view.averages->averageInventory));
        satisfiedDemand->setText(FromStd(view.averages->satisfiedDemand));
        orderVolatility->setText(FromStd(view.averages->orderVolatility));
    }
}

}  // namespace quendar
