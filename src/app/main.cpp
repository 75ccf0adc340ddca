#include <QApplication>

#include "app/main_window.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quendar model"));
    quendar::MainWindow window;
    window.show();
    return QApplication::exec();
}
