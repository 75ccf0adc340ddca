/*
 * Draws the panels of a sweep side by side as Qt charts in one scene and renders it to an SVG or
 * PNG file. The order matters: the message handler and the platform are set before the application
 * is made, the application exists before the charts, and pending events are handled before
 * rendering. An empty string means success; otherwise the text names the path.
 */
#include "plot/sweep_plot.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QSvgGenerator>
#include <QValueAxis>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace quendar::plot {

std::string DrawSweepPlot(const SweepPlot& plot, const std::string& path) {
    // The platform's notes (such as a missing runtime folder) are no concern of the sweep's user.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        // The handler is process-wide and stays installed after this function returns, so later Qt
        // notes are filtered too.
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        }
    });
    // Charts need a GUI application; without a display it runs on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared ahead of the scene so that the charts are destroyed before it. It stays null when
    // the process already has an application.
    std::unique_ptr<QApplication> application;
    if (!QApplication::instance()) {
        // QApplication keeps references to argc and argv, which must outlive it; hence the static
        // storage.
        static int argc = 1;
        static char name[] = "quendar-cli";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
    }
    const int panelWidth = 480;
    const int height = 360;
    const int width = panelWidth * static_cast<int>(std::max<std::size_t>(plot.panels.size(), 1));
    QGraphicsScene scene(0, 0, width, height);
    for (std::size_t p = 0; p < plot.panels.size(); ++p) {
        const PlotPanel& panel = plot.panels[p];
        auto* chart = new QChart;
        chart->setTitle(QString::fromStdString(panel.title));
        chart->setGeometry(static_cast<qreal>(p) * panelWidth, 0, panelWidth, height);
        chart->setAnimationOptions(QChart::NoAnimation);
        auto* xAxis = new QValueAxis;
        auto* yAxis = new QValueAxis;
        xAxis->setTitleText(QString::fromStdString(plot.xTitle));
        yAxis->setTitleText(QString::fromStdString(plot.yTitle));
        chart->addAxis(xAxis, Qt::AlignBottom);
        chart->addAxis(yAxis, Qt::AlignLeft);
        double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
        bool first = true;
        for (const PlotLine& line : panel.lines) {
            auto* series = new QLineSeries;
            series->setName(QString::fromStdString(line.name));
            series->setPointsVisible(true);
            for (const auto& [x, y] : line.points) {
                series->append(x, y);
                // The first point replaces the initial zeros, so points from 5 to 9 give that
                // range and not 0 to 9.
                xMin = first ? x : std::min(xMin, x);
                xMax = first ? x : std::max(xMax, x);
                yMin = first ? y : std::min(yMin, y);
                yMax = first ? y : std::max(yMax, y);
                first = false;
            }
            // A series must belong to the chart before an axis can be attached to it.
            chart->addSeries(series);
            series->attachAxis(xAxis);
            series->attachAxis(yAxis);
        }
        xAxis->setRange(xMin, xMax > xMin ? xMax : xMin + 1);
        xAxis->applyNiceNumbers();
        // Values from 100 to 200 get a margin of 5; equal values get 1, so a flat line at 100
        // spans 99 to 101 before rounding to nice numbers.
        const double margin = (yMax - yMin) * 0.05 + (yMax > yMin ? 0 : 1);
        yAxis->setRange(yMin - margin, yMax + margin);
        yAxis->applyNiceNumbers();
        // The scene takes ownership of the chart, which in turn owns its axes and series.
        scene.addItem(chart);
    }

    // The charts lay out their axes and legends in posted events.
    QApplication::processEvents();
    QApplication::processEvents();

    const QString file = QString::fromStdString(path);
    if (file.endsWith(".svg")) {
        QSvgGenerator svg;
        svg.setFileName(file);
        svg.setSize(QSize(width, height));
        svg.setViewBox(QRect(0, 0, width, height));
        svg.setTitle("Optimal costs of the sweep");
        QPainter painter;
        if (!painter.begin(&svg)) return path + ": cannot be written";
        scene.render(&painter);
        painter.end();
        return {};
    }
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The enclosing block ends the painter before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter);
    }
    if (!image.save(file, "PNG")) return path + ": cannot be written";
    return {};
}

}  // namespace quendar::plot
