#pragma once

#include <QChartView>
#include <QImage>
#include <QSizeF>
#include <QStringList>

class QChart;
class QLineSeries;
class QMenu;
class QValueAxis;

namespace quendar {

// Ticks at 1, 2 or 5 times a power of ten, so that about `intervals` of them span the range, at
// least `smallest` apart.
double NiceStep(double span, double intervals, double smallest);

// What every chart of the window shares: a bold title and a legend in `font`, narrow margins and
// square corners.
void ApplyChartLook(QChart* chart, const QFont& font);

// Exported charts have one size, whatever the window's: laid out at kReportSize and drawn at
// kReportScale pixels to the point, 1600 x 900 pixels.
inline constexpr QSizeF kReportSize(800, 450);
inline constexpr int kReportScale = 2;
QImage ChartReportImage(QChartView* view);

// A chart at the report's size, into a PNG or SVG file (false when it cannot be written); as it is
// drawn on the screen, onto the clipboard; the file chosen in a dialog, named after the first word
// of the chart's title, with a message when it cannot be written; and a context menu that offers
// the three.
bool SaveChartPng(QChartView* view, const QString& path);
bool SaveChartSvg(QChartView* view, const QString& path);
void CopyChartImage(QChartView* view);
void SaveChartWithDialog(QChartView* view, bool svg);
QMenu* MakeChartMenu(QChartView* view, QWidget* parent);

inline constexpr int kMinimumChartHeight = 140;

// One policy's chart: its stock at the end of each period (red, left axis) and the order it
// placed (green, right axis), one point per period at x = 0, 1, 2, ... since the last clear. Both
// axes share one scale; hovering a line shows the period and value under the mouse.
class PolicyChart : public QChartView {
    Q_OBJECT

  public:
    PolicyChart(const QString& title, const QString& inventoryName, const QString& ordersName,
                QWidget* parent = nullptr);

    void clearPoints();

    // Fades the lines and axes that no longer belong to the current inputs, with `why` as the
    // chart's tooltip, or shows them as current again. The chart's "stale" property says which.
    void setStale(bool stale, const QString& why = {});
    bool isStale() const { return property("stale").toBool(); }

    // Long runs show their most recent periods, `periods` of them, unless the whole run is shown;
    // setFirstShown pans back, and the view follows new periods again once panned to the end.
    void setRecentPeriods(int periods);
    void setWholeRun(bool whole);
    void setFirstShown(int first);
    int firstShownPeriod() const { return firstShown; }
    int shownPeriods() const;

    // The chart as it is drawn, into a PNG or SVG file (false when it cannot be written) or onto
    // the clipboard; its context menu offers the three.
    bool savePng(const QString& path) const;
    bool saveSvg(const QString& path) const;
    void copyImage() const;
    void saveWithDialog(bool svg);
    QMenu* makeContextMenu(QWidget* parent);
    void appendPeriod(const QString& label, double inventory, double order);

    QLineSeries* inventorySeries() const { return inventory; }
    QLineSeries* ordersSeries() const { return orders; }
    QValueAxis* timeAxis() const { return time; }
    QValueAxis* inventoryAxis() const { return inventoryValues; }
    QValueAxis* ordersAxis() const { return orderValues; }
    // The label of each point, in the order of appending.
    const QStringList& pointLabels() const { return labels; }

  signals:
    // The periods on view: the first, how many, and how many the run has.
    void shownRangeChanged(int first, int shown, int total);

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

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
    QString inventoryTitle, ordersTitle;  // the vertical axes' titles where there is room
    int recentPeriods = 200;
    bool wholeRun = false;
    bool followLatest = true;
    int firstShown = 0;
};

}  // namespace quendar
