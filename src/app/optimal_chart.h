#pragma once

#include <QChartView>
#include <QList>
#include <QRectF>
#include <optional>

#include "optimal/optimal_run.h"

class QColorAxis;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace quendar {

// The optimal policy's order in each of its recurrent states, with the base-stock rule (S of the
// BS row's exact evaluation) and the capped base-stock rule (S and r of the CBS row) over it. When
// a period's order is placed, L - 1 orders are outstanding: for L = 1 the order is drawn against
// the stock; for L = 2 as a heat map over the stock and the outstanding order, a colour scale
// beside it, the rules as the lines where stock + outstanding is S and S - r; for a longer lead
// time as the least and the largest optimal order at each inventory position. The chart only
// shows what the core returned.
class OptimalChart : public QChartView {
    Q_OBJECT

  public:
    explicit OptimalChart(QWidget* parent = nullptr);

    void showNothing();
    void showPolicy(const OptimalOutcome& outcome);

    // The parts on view, for the tests; those the picture of the lead time has not are null.
    QValueAxis* horizontalAxis() const { return xAxis; }
    QValueAxis* verticalAxis() const { return yAxis; }
    QColorAxis* colorAxis() const { return colors; }
    // L = 2: a point at (stock, outstanding order) per state, coloured by heatValues().
    QScatterSeries* heatMap() const { return heat; }
    const QList<qreal>& heatValues() const { return heatOrders; }
    // L = 1: a point at (stock, order) per state.
    QScatterSeries* orderSeries() const { return orders; }
    // L of 3 or more: the least and the largest order at each inventory position.
    QLineSeries* leastSeries() const { return least; }
    QLineSeries* largestSeries() const { return largest; }
    QLineSeries* baseStockLine() const { return baseStock; }
    QLineSeries* cappedLine() const { return capped; }

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    // A new chart with its axes titled, replacing the one on view.
    QChart* startChart(const QString& title, const QString& xTitle, const QString& yTitle);
    void showHeatMap(const OptimalOutcome& outcome);
    void showOrders(const OptimalOutcome& outcome, bool byPosition);
    void fitCells();
    void showCellTip(const QPointF& point, bool entered);

    QValueAxis* xAxis = nullptr;
    QValueAxis* yAxis = nullptr;
    QColorAxis* colors = nullptr;
    QScatterSeries* heat = nullptr;
    QList<qreal> heatOrders;
    QScatterSeries* orders = nullptr;
    QLineSeries* least = nullptr;
    QLineSeries* largest = nullptr;
    QLineSeries* baseStock = nullptr;
    QLineSeries* capped = nullptr;
    double cell = 1;  // the chain's step, in quantities
    // L = 2: the states' cells, and stock + outstanding on the rules' lines.
    QRectF cells;
    std::optional<double> baseStockSum;
    std::optional<double> cappedSum;
    bool fitting = false;  // a new range moves the plot area at once, which calls fitCells again
};

}  // namespace quendar
