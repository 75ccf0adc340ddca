#pragma once

#include <QDialog>
#include <array>
#include <optional>
#include <vector>

#include "model/inputs.h"
#include "model/policy_kind.h"
#include "optimization/cost_grid.h"
#include "optimization/optimizer.h"

class QChartView;
class QLabel;
class QLineSeries;
class QPushButton;
class QScatterSeries;
class QValueAxis;
class QXYSeries;

namespace quendar {

// The searches of the last optimization made visible: the cost of every S and every Q the BS and
// FOQ searches evaluated, with the even cost grid around each optimum when one was evaluated,
// and the interval ratio of every step of the P3 search against its target, with the threshold
// (2p + h) / h the search moves the ratio to. The optimum is marked in each chart. The view only
// shows what the core returned.
class SearchView : public QDialog {
    Q_OBJECT

  public:
    explicit SearchView(QWidget* parent = nullptr);

    // The searches of an optimization of `inputs` (its three results), without grids; nothing
    // shows "no optimization" until then.
    void showSearch(const ModelInputs& inputs, const std::vector<PolicyResult>& results);
    void showNoSearch();
    // The grids of the optimization shown, drawn with its points.
    void showGrids(const CostGridOutcome& grids);

    // Each chart's parts, for the tests and the window's exports.
    QChartView* chartView(PolicyKind kind) const { return charts[PolicyIndex(kind)].view; }
    QScatterSeries* evaluatedSeries(PolicyKind kind) const {
        return charts[PolicyIndex(kind)].evaluated;
    }
    QLineSeries* gridSeries(PolicyKind kind) const { return charts[PolicyIndex(kind)].grid; }
    // BS and FOQ: one point at the optimum and its cost; FP3: a vertical line at the target.
    QXYSeries* optimumSeries(PolicyKind kind) const { return charts[PolicyIndex(kind)].optimum; }
    QLineSeries* thresholdSeries() const { return threshold; }
    QLabel* summary(PolicyKind kind) const { return charts[PolicyIndex(kind)].summary; }
    QLabel* heading() const { return head; }

  signals:
    // "Cost grid..." was clicked.
    void gridRequested();

  private:
    struct Chart {
        QChartView* view = nullptr;
        QValueAxis* x = nullptr;
        QValueAxis* y = nullptr;
        QScatterSeries* evaluated = nullptr;
        QLineSeries* grid = nullptr;
        QXYSeries* optimum = nullptr;
        QLabel* summary = nullptr;
        QString searchText;  // the summary's part about the search, before any grid's
    };

    Chart makeChart(PolicyKind kind);
    void rescale(PolicyKind kind);

    PerPolicy<Chart> charts;
    QLineSeries* threshold = nullptr;  // in the FP3 chart, across its whole width
    QLabel* head = nullptr;
    QPushButton* gridButton = nullptr;
    std::vector<PolicyResult> shown;  // the results on view
};

}  // namespace quendar
