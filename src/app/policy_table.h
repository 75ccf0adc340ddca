#pragma once

#include <QGroupBox>
#include <QString>
#include <array>

#include "model/policy_kind.h"
#include "optimization/optimizer.h"

class QLabel;
class QLineEdit;

namespace quendar {

// The policies side by side: each row holds the policy's parameter (S, Q or the P3 target), a
// model input the optimization may overwrite, and the figures of its last optimization.
class PolicyTable : public QGroupBox {
    Q_OBJECT

  public:
    explicit PolicyTable(QWidget* parent = nullptr);

    QString parameterText(PolicyKind kind) const;
    QLineEdit* parameterField(PolicyKind kind) const;

    // Greys the figures of a row, or of every row, as no longer belonging to the current inputs;
    // showResult makes a row current again.
    void markStale(PolicyKind kind);
    void markAllStale();
    bool isStale(PolicyKind kind) const;
    // Makes the figures of a row current again, as they were before they were marked.
    void markCurrent(PolicyKind kind);

    // The table as tab-separated text with a head line, one line per policy, ready to paste into a
    // spreadsheet.
    QString tabSeparated() const;
    void setParametersEnabled(bool enabled);

    // Fills the row of the result's policy, its parameter included; a note is the hint of the
    // row and shows a mark beside it.
    void showResult(const PolicyResult& result);

  signals:
    // Any change of a parameter's text, typed or written by showResult.
    void parameterChanged();

  private:
    struct Row {
        QLabel* title = nullptr;
        QLineEdit* parameter = nullptr;
        QLineEdit* costs = nullptr;
        QLineEdit* inventory = nullptr;
        QLineEdit* p3 = nullptr;
        QLineEdit* volatility = nullptr;
        QLabel* noteMark = nullptr;
    };

    Row& row(PolicyKind kind) { return rows[PolicyIndex(kind)]; }
    const Row& row(PolicyKind kind) const { return rows[PolicyIndex(kind)]; }

    PerPolicy<Row> rows;
};

}  // namespace quendar
