#include <QApplication>
#include <QStringList>
#include <clocale>

#include "app/main_window.h"
#include "app/window_style.h"

// quendar [SCENARIO]: the window with the design-time inputs, or with those of the scenario file.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // QApplication takes the user's locale for the C library too; numbers in files, exports and
    // copies are written with printf, which must keep the decimal point "." in every locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Quendar model"));
    QApplication::setOrganizationName(QStringLiteral("Quendar"));
    quendar::UseWindowStyle();
    quendar::MainWindow window;
    window.restoreSettings();
    window.show();
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1) window.openScenario(arguments[1]);
    return QApplication::exec();
}
