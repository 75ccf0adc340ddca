#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "model/demand_choice.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace quendar {

class HistogramView;

// Asks for a file of observed demand; nothing when the user declines.
using FilePrompt = std::function<std::optional<QString>()>;

// The demand's distribution beside E[D] and s(D): a selector of the distributions the core knows,
// and for observed data the file's observations summed up with a small histogram. The fields a
// distribution does not read are disabled, with a tooltip saying why, and show what it sets:
// s(D) of Poisson demand is the root of E[D]; observed demand has the observations' mean and
// standard deviation. What was typed there comes back when the distribution reads them again.
class DemandInput : public QObject {
    Q_OBJECT

  public:
    DemandInput(QLineEdit* meanDemand, QLineEdit* sdDemand);
    ~DemandInput() override;

    QComboBox* selector() const { return combo; }  // "DemandModel"
    QWidget* summary() const { return observed; }  // "ObservedDemand"

    // Where "Observed data..." asks for its file; by default a file dialog.
    void setFilePrompt(FilePrompt prompt) { filePrompt = std::move(prompt); }

    const DemandChoice& choice() const { return current; }
    // A scenario's demand into the selector, the fields following it.
    void show(const DemandChoice& choice);
    // Reads a file of observations into the selector as "Observed data..." does; false, with
    // the message sent as refused(), and nothing changed when the file is refused.
    bool openObservations(const QString& path);
    // While work runs, the selector and the fields answer nothing.
    void setEnabled(bool enabled);

  signals:
    // The distribution or the observations changed.
    void changed();
    // A file of observations was refused, for the reason given.
    void refused(const QString& message);

  private:
    void choose(int index);
    void follow();
    void showSd();

    QLineEdit* mean;
    QLineEdit* sd;
    FilePrompt filePrompt;
    QComboBox* combo;
    QWidget* observed;
    QLabel* observedText;
    HistogramView* histogram;
    DemandChoice current;
    bool enabled = true;
    // What was typed into E[D] and s(D) before a distribution set them.
    std::optional<QString> typedMean;
    std::optional<QString> typedSd;
    QString meanHint;
    QString sdHint;
};

}  // namespace quendar
