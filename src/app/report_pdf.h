#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

namespace quendar {

// What the one-page report holds: a title, the inputs, the policy table (tab-separated, as Edit
// copies it, with its inputs and stale rows), the optimal policy's line, the experiment's charts
// and the search view's picture where there is one.
struct ReportContent {
    QString title;
    QString inputs;
    QString table;
    QString optimal;
    std::vector<QImage> charts;
    QImage search;
};

// The report as a one-page A4 PDF written by Qt's own writer; false when the file cannot be
// written.
bool WriteReportPdf(const QString& path, const ReportContent& content);

}  // namespace quendar
