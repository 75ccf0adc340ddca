#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>

#include "app/optimal_control.h"
#include "app/optimization_control.h"
#include "app/window_state.h"
#include "model/scenario.h"

class QLabel;
class QMenu;
class QWidget;

namespace quendar {

// The window's files: scenarios opened into the input fields and saved from them, the recent
// scenarios (kept in the settings, listed in their menu), and the exports of the last
// optimization's results, of the last optimal policy and of the current experiment's trace. Every
// write is whole or nothing.
class ScenarioFiles : public QObject {
    Q_OBJECT

  public:
    struct Hooks {
        // Whether a scenario may replace the inputs now: not while a run or an optimization works.
        std::function<bool()> mayOpen;
        std::function<ScenarioTexts()> texts;  // of the input fields
        // An opened scenario's texts into the input fields.
        std::function<void(const ScenarioTexts&)> showTexts;
        // The CSV lines of the current experiment's periods.
        std::function<const std::string&()> trace;
        // The last optimization that gave any result.
        std::function<const std::optional<OptimizationRecord>&()> optimization;
        // The last optimal policy computed.
        std::function<const std::optional<OptimalRecord>&()> optimal;
        // Whether figures found for these inputs are stale: the fields now hold other values.
        std::function<bool(const ModelInputs&)> stale;
        MessageSink message;
        Guard guard;
    };

    ScenarioFiles(QWidget* window, QLabel* status, Hooks hooks);

    // Where the recent scenarios are listed, each opening its file; one that no longer exists is
    // taken off the list, with the reason.
    void setRecentMenu(QMenu* menu);

    // The window's title: the scenario's file name, or the program's name alone before any file,
    // marked while the fields differ from what the file holds (or, before any, from the texts the
    // window started with). Called after every edit of a field.
    void showTitle();

    // A scenario file into the input fields, or a message and nothing changed; the texts of the
    // fields into a scenario file (a temporary file renamed over it), ".json" added to a name
    // without an extension. Both remember the file among the recent scenarios.
    bool openScenario(const QString& path);
    bool saveScenario(const QString& path);
    // The results of the last optimization at full precision with their intervals, inputs and
    // stale mark (CSV), or as `quendar-cli optimize --json` writes them.
    bool exportResults(const QString& path, bool json);
    // The current experiment's periods as CSV, the lines of quendar-cli experiment --csv.
    bool exportTrace(const QString& path);
    // The last optimal policy's orders in its recurrent states (CSV, as `quendar-cli optimal
    // --policy-csv` writes them) or the whole result (as `quendar-cli optimal --json` prints it).
    bool exportOptimal(const QString& path, bool json);

    // The same, the file chosen in a file dialog.
    void openScenarioFromDialog();
    void saveScenarioFromDialog();
    void exportResultsFromDialog(bool json);
    void exportTraceFromDialog();
    void exportOptimalFromDialog(bool json);

  private:
    // The text written whole to `path`, or a message.
    bool writeWhole(const QString& path, const std::string& text);
    void rememberScenario(const QString& path);
    void forgetScenario(const QString& path);
    void openRecent(const QString& path);
    void updateRecentMenu();
    // The scenario file the fields came from or went to last, with its texts.
    void takeAsCurrent(const QString& path, const ScenarioTexts& texts);

    QWidget* window;
    QLabel* status;
    Hooks hooks;
    QMenu* recentMenu = nullptr;
    QString currentFile;
    std::optional<ScenarioTexts> savedTexts;  // the current file's, or the window's first texts
};

}  // namespace quendar
