#include "app/report_pdf.h"

#include <QFile>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace quendar {
namespace {

constexpr int kResolution = 150;  // dots per inch of the page's coordinates

// Draws the tab-separated lines as a table of columns as wide as their widest cell; returns the
// height it took.
int DrawTable(QPainter& painter, const QString& text, QPoint at) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    std::vector<int> widths;
    const QFontMetrics metrics = painter.fontMetrics();
    for (const QString& line : lines) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        if (cells.size() < 2) continue;  // the lines beside the table span it
        widths.resize(std::max<std::size_t>(widths.size(), cells.size()));
        for (qsizetype i = 0; i < cells.size(); ++i)
            widths[i] = std::max(widths[i], metrics.horizontalAdvance(cells[i]) + 24);
    }
    int y = at.y();
    for (const QString& line : lines) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        int x = at.x();
        for (qsizetype i = 0; i < cells.size(); ++i) {
            painter.drawText(x, y + metrics.ascent(), cells[i]);
            // A cell longer than its column (the inputs below the table) runs on to its end.
            x += i + 1 < cells.size() && i < static_cast<qsizetype>(widths.size())
                     ? widths[i]
                     : metrics.horizontalAdvance(cells[i]) + 24;
        }
        y += metrics.lineSpacing();
    }
    return y - at.y();
}

}  // namespace

bool WriteReportPdf(const QString& path, const ReportContent& content) {
    {
        // QPdfWriter says nothing of a file it cannot open: try it first.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly)) return false;
    }
    QPdfWriter writer(path);
    writer.setResolution(kResolution);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
    writer.setTitle(content.title);
    writer.setCreator(QStringLiteral("Quendar model"));
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    const QRect page = painter.viewport();
    const int width = page.width();

    QFont font = painter.font();
    font.setPointSizeF(9);
    QFont bold = font;
    bold.setBold(true);
    bold.setPointSizeF(13);
    painter.setFont(bold);
    int y = 0;
    painter.drawText(0, y + painter.fontMetrics().ascent(), content.title);
    y += painter.fontMetrics().lineSpacing() * 3 / 2;
    painter.setFont(font);
    painter.drawText(QRect(0, y, width, painter.fontMetrics().lineSpacing() * 2), Qt::TextWordWrap,
                     content.inputs);
    y += painter.fontMetrics().lineSpacing() * 2;
    y += DrawTable(painter, content.table, QPoint(0, y));
    if (!content.optimal.isEmpty()) {
        painter.drawText(QRect(0, y, width, painter.fontMetrics().lineSpacing() * 2),
                         Qt::TextWordWrap, content.optimal);
        y += painter.fontMetrics().lineSpacing() * 2;
    }
    y += painter.fontMetrics().lineSpacing();

    // The pictures two to a row, each at the report's proportions, down to the page's end.
    std::vector<QImage> pictures = content.charts;
    if (!content.search.isNull()) pictures.push_back(content.search);
    const int gap = kResolution / 10;
    const int cellWidth = (width - gap) / 2;
    int column = 0;
    for (const QImage& picture : pictures) {
        if (picture.isNull()) continue;
        // As wide as the cell, its proportions kept.
        const QSize size(cellWidth, picture.height() * cellWidth / std::max(picture.width(), 1));
        const int rowHeight = cellWidth * 9 / 16;
        if (y + rowHeight > page.height()) break;
        painter.drawImage(QRect(QPoint(column * (cellWidth + gap), y), size), picture);
        if (++column == 2) {
            column = 0;
            y += rowHeight + gap;
        }
    }
    return painter.end();
}

}  // namespace quendar
