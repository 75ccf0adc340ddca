#pragma once

#include <QDialog>

#include "model/inputs.h"
#include "optimization/replications.h"

class QLabel;
class QTableWidget;

namespace quendar {

// The out-of-sample check of the last optimization: for each policy at its optimum, the mean of
// each figure over the replications with its 95 % interval beside the cost of the optimization's
// own run, and the paired differences of the policies' costs.
class ReplicationsDialog : public QDialog {
    Q_OBJECT

  public:
    explicit ReplicationsDialog(QWidget* parent = nullptr);

    void showOutcome(const ModelInputs& inputs, const ReplicationOutcome& outcome);

    QTableWidget* table() const { return figures; }
    QLabel* heading() const { return head; }
    QLabel* comparisons() const { return differences; }

  private:
    QLabel* head = nullptr;
    QTableWidget* figures = nullptr;
    QLabel* differences = nullptr;
};

}  // namespace quendar
