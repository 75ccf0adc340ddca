#pragma once

#include <QChartView>
#include <QStringList>

class QLineSeries;
class QValueAxis;

namespace quendar {

// One policy's chart: its stock at the end of each period (red, left axis) and the order it
// placed (green, right axis), one point per period at x = 0, 1, 2, ... since the last clear.
class PolicyChart : public QChartView {
    Q_OBJECT

  public:
    PolicyChart(const QString& title, const QString& inventoryName, const QString& ordersName,
                QWidget* parent = nullptr);

    void clearPoints();
    void appendPeriod(const QString& label, double inventory, double order);

    QLineSeries* inventorySeries() const { return inventory; }
    QLineSeries* ordersSeries() const { return orders; }
    QValueAxis* timeAxis() const { return time; }
    QValueAxis* inventoryAxis() const { return inventoryValues; }
    QValueAxis* ordersAxis() const { return orderValues; }
    // The label of each point, in the order of appending.
    const QStringList& pointLabels() const { return labels; }

  private:
    void rescale();
    void showPointTip(const QPointF& point, bool entered, const QString& what);

    QLineSeries* inventory;
    QLineSeries* orders;
    QValueAxis* time;
    QValueAxis* inventoryValues;
    QValueAxis* orderValues;
    QStringList labels;
    double inventoryLow = 0, inventoryHigh = 0, orderLow = 0, orderHigh = 0;
};

}  // namespace quendar
