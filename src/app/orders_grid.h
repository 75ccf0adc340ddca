#pragma once

#include <QTableWidget>
#include <cstdint>

#include "experiment/experiment.h"

namespace quendar {

// One policy's outstanding orders: column 0 reads "t" over "Q", columns 1 .. L the period over the
// order, the one placed last first. Row 0 and column 0 look like headers but scroll with the rest.
class OrdersGrid : public QTableWidget {
    Q_OBJECT

  public:
    explicit OrdersGrid(QWidget* parent = nullptr);

    // The grid of a new experiment with lead time L, scrolled back to its first column.
    void reset(std::int32_t leadTime, const GridTexts& texts);
    void showTexts(const GridTexts& texts);
    // Greys the orders that no longer belong to the current inputs, with `why` as the grid's
    // tooltip, or shows them as current again. The grid's "stale" property says which.
    void setStale(bool stale, const QString& why = {});

  private:
    void setColumns(int columns);
    void setCell(int row, int column, const QString& text);
    void paintCell(QTableWidgetItem* cell) const;

    bool stale = false;
};

}  // namespace quendar
