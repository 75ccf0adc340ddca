#include "app/orders_grid.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "app/controls.h"

namespace quendar {
namespace {

constexpr int kColumnWidth = 45;
constexpr int kRowHeight = 18;
constexpr int kDesignColumns = 6;

}  // namespace

OrdersGrid::OrdersGrid(QWidget* parent) : QTableWidget(2, kDesignColumns, parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(false);
    // Cells are 45 pixels wide, made for a small font: eight-character numbers fit a point less.
    QFont small = font();
    small.setPointSizeF(std::max(7.0, small.pointSizeF() - 1));
    setFont(small);
    // Cell texts are right-aligned in eight characters; where the leading blanks do not fit, they
    // are cut, not the number turned into an ellipsis.
    setTextElideMode(Qt::ElideNone);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Room for the scroll bar a long lead time brings, so the rows are never covered.
    setFixedHeight(2 * kRowHeight + 2 * frameWidth() + horizontalScrollBar()->sizeHint().height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Beyond its cells the grid shows the window's background, as a grid of few columns should.
    QPalette colors = palette();
    colors.setColor(QPalette::Base, colors.color(QPalette::Window));
    setPalette(colors);
    setColumns(kDesignColumns);
}

void OrdersGrid::reset(std::int32_t leadTime, const GridTexts& texts) {
    setColumns(leadTime + 1);
    setCell(0, 0, QStringLiteral("t"));
    setCell(1, 0, QStringLiteral("Q"));
    showTexts(texts);
    horizontalScrollBar()->setValue(0);
}

void OrdersGrid::showTexts(const GridTexts& texts) {
    for (std::size_t j = 0; j < texts.header.size(); ++j) {
        setCell(0, static_cast<int>(j) + 1, FromStd(texts.header[j]));
        setCell(1, static_cast<int>(j) + 1, FromStd(texts.values[j]));
    }
}

void OrdersGrid::setStale(bool isStale, const QString& why) {
    if (stale == isStale) return;
    stale = isStale;
    setProperty("stale", stale);
    setToolTip(stale ? why : QString());
    for (int row = 0; row < rowCount(); ++row)
        for (int column = 0; column < columnCount(); ++column)
            if (QTableWidgetItem* cell = item(row, column)) paintCell(cell);
}

void OrdersGrid::paintCell(QTableWidgetItem* cell) const {
    cell->setForeground(stale ? palette().color(QPalette::Disabled, QPalette::Text)
                              : palette().color(QPalette::Text));
}

void OrdersGrid::setColumns(int columns) {
    setColumnCount(columns);
    for (int column = 0; column < columns; ++column) setColumnWidth(column, kColumnWidth);
    for (int row = 0; row < rowCount(); ++row)
        for (int column = 0; column < columns; ++column)
            if (!item(row, column)) setCell(row, column, {});
}

void OrdersGrid::setCell(int row, int column, const QString& text) {
    QTableWidgetItem* cell = item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem;
        cell->setFlags(Qt::ItemIsEnabled);
        cell->setTextAlignment(column == 0 ? Qt::Alignment(Qt::AlignCenter)
                                           : Qt::AlignRight | Qt::AlignVCenter);
        cell->setBackground(row == 0 || column == 0 ? palette().button().color().darker(106)
                                                    : QColor(Qt::white));
        paintCell(cell);
        setItem(row, column, cell);
    }
    cell->setText(text);
    // A cell widens for a number longer than the usual eight characters rather than hide digits.
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    const int needed = fontMetrics().horizontalAdvance(text.trimmed()) + margin;
    if (needed > columnWidth(column)) setColumnWidth(column, needed);
}

}  // namespace quendar
