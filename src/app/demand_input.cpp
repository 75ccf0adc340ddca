/*
 * Ties the demand selector to the mean and standard deviation fields it is given, with `current`
 * as the one state that the rest is drawn from. An accepted pick, a file of observations, a choice
 * passed to show() and a change of the enabled state all go through follow(), which brings
 * selector, fields, tooltips and summary in line with `current`. Picks and files emit changed()
 * only after that, so listeners find the fields already updated; show() emits nothing itself.
 */
#include "app/demand_input.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/controls.h"
#include "common/number_text.h"
#include "model/input_fields.h"
#include "report/observations_summary.h"

namespace quendar {

// The observations' histogram, small: bars of their counts, the largest as high as the widget.
class HistogramView : public QWidget {
  public:
    HistogramView() {
        setObjectName(QStringLiteral("ObservedDemandHistogram"));
        setFixedSize(120, 36);
    }
    void setHistogram(ObservationsHistogram bars) {
        histogram = std::move(bars);
        update();
    }
    const ObservationsHistogram& shown() const { return histogram; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Base));
        const auto& counts = histogram.counts;
        // With no bars there is no largest count to dereference and no width to divide by.
        if (counts.empty()) return;
        const auto most = static_cast<double>(*std::max_element(counts.begin(), counts.end()));
        const double barWidth = static_cast<double>(width()) / static_cast<double>(counts.size());
        for (std::size_t i = 0; i < counts.size(); ++i) {
            // Scaled to the height less 2 pixels: at height 36, a count of 10 where the largest is
            // 20 gives 34 * 10 / 20 = 17, drawn from y = 18 to 35. Counts that are all zero give
            // flat bars instead of a division by zero.
            const double h = most > 0 ? (height() - 2) * static_cast<double>(counts[i]) / most : 0;
            // One pixel of each bar's share is left as a gap, but a bar stays at least 1 wide: 30
            // bars over 120 pixels get 4 each and fill 3, while 100 bars get 1.2 and fill 1.
            painter.fillRect(QRectF(barWidth * static_cast<double>(i), height() - 1 - h,
                                    std::max(1.0, barWidth - 1), h),
                             palette().color(QPalette::Highlight));
        }
    }

  private:
    ObservationsHistogram histogram;
};

namespace {

// Six significant digits, which the fields' width shows whole; the core computes with the
// distribution's own values.
QString Shown(Real x) {
    char text[64];
    // The L modifier takes a long double, so the format must change if Real does.
    std::snprintf(text, sizeof text, "%.6Lg", x);
    return QString::fromLatin1(text);
}

}  // namespace

// The fields' own tooltips are taken here as the hints follow() puts back, so they must be set
// before construction.
DemandInput::DemandInput(QLineEdit* meanDemand, QLineEdit* sdDemand)
    : mean(meanDemand),
      sd(sdDemand),
      combo(new QComboBox),
      observed(new QWidget),
      observedText(new QLabel),
      histogram(new HistogramView),
      meanHint(meanDemand->toolTip()),
      sdHint(sdDemand->toolTip()) {
    combo->setObjectName(QStringLiteral("DemandModel"));
    combo->setToolTip(tr("Demand: the distribution of demand per review period"));
    combo->setAccessibleName(tr("Demand"));
    // As wide as the fields it spans, and no wider: the window's extra width is the charts'.
    combo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // follow() uses the kind's numeric value as the row to select, so kDemandKinds must list the
    // kinds in the order of their values, from 0.
    for (const DemandKindInfo& info : kDemandKinds)
        combo->addItem(tr(info.label), static_cast<int>(info.kind));
    observed->setObjectName(QStringLiteral("ObservedDemand"));
    observed->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    observedText->setObjectName(QStringLiteral("ObservedDemandText"));
    observedText->setWordWrap(true);
    auto* layout = new QVBoxLayout(observed);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(observedText);
    layout->addWidget(histogram);
    observed->hide();
    filePrompt = [this]() -> std::optional<QString> {
        const QString path =
            QFileDialog::getOpenFileName(combo->window(), tr("Observed demand"), {},
                                         tr("Observed demand (*.csv *.txt);;All files (*)"));
        if (path.isEmpty()) return std::nullopt;
        return path;
    };
    // activated() comes only from the user, so setCurrentIndex() in follow() does not lead back
    // into choose(). It also comes when the same row is picked again, which lets another file
    // replace the present observations.
    connect(combo, &QComboBox::activated, this, &DemandInput::choose);
    connect(mean, &QLineEdit::textChanged, this, [this] {
        if (current.kind == DemandKind::Poisson) showSd();
    });
}

DemandInput::~DemandInput() = default;

void DemandInput::choose(int index) {
    const auto kind = static_cast<DemandKind>(combo->itemData(index).toInt());
    if (kind == DemandKind::Empirical) {
        const std::optional<QString> path = filePrompt();
        if (!path || !openObservations(*path)) {
            // The selector already shows the row picked; it goes back to the kind still in force.
            combo->setCurrentIndex(static_cast<int>(current.kind));
        }
        return;
    }
    if (kind == current.kind) return;
    // The observations are dropped with the old kind, so returning to observed data asks for a
    // file again.
    current = {kind, nullptr, {}};
    follow();
    emit changed();
}

bool DemandInput::openObservations(const QString& path) {
    const ObservationsReading reading = ReadObservationsFile(path.toStdString());
    if (!reading.observations) {
        emit refused(FromStd(reading.error));
        return false;
    }
    current = {DemandKind::Empirical, std::make_shared<const Observations>(*reading.observations),
               QFileInfo(path).fileName().toStdString()};
    follow();
    emit changed();
    return true;
}

// Forgetting the saved texts first keeps follow() from writing them over what the fields hold now;
// that text counts as typed instead.
void DemandInput::show(const DemandChoice& choice) {
    current = choice;
    typedMean.reset();
    typedSd.reset();
    follow();
}

void DemandInput::setEnabled(bool on) {
    enabled = on;
    combo->setEnabled(on);
    follow();
}

// A mean of 16 shows 4 and one of 10 shows 3.16228; a mean that is negative or cannot be read
// empties the field.
void DemandInput::showSd() {
    const std::optional<Real> value = ReadWholeNumber(mean->text().toStdString());
    sd->setText(value && *value >= 0 ? Shown(std::sqrt(*value)) : QString());
}

void DemandInput::follow() {
    combo->setCurrentIndex(static_cast<int>(current.kind));
    const DemandKindInfo& info = DemandInfo(current.kind);
    // The fields the distribution sets keep what was typed until it reads them again.
    const auto set = [](QLineEdit* field, bool reads, std::optional<QString>& typed) {
        if (reads && typed) {
            field->setText(*typed);
            typed.reset();
        } else if (!reads && !typed) {
            // Saved only once: on later calls the field holds a computed value, which must not
            // replace the typed one. This has to happen before the new values are written below.
            typed = field->text();
        }
    };
    set(mean, info.readsMean, typedMean);
    set(sd, info.readsSd, typedSd);
    mean->setEnabled(enabled && info.readsMean);
    sd->setEnabled(enabled && info.readsSd);
    // Both hints are restored first, so that a reason left by the previous distribution does not
    // linger; the branches below replace them where needed.
    mean->setToolTip(meanHint);
    sd->setToolTip(sdHint);
    const bool withObservations = current.kind == DemandKind::Empirical && current.observations;
    if (current.kind == DemandKind::Poisson) {
        showSd();
        sd->setToolTip(tr("s(D) of Poisson demand is the root of E[D]"));
    } else if (withObservations) {
        const Observations& o = *current.observations;
        mean->setText(Shown(o.mean));
        sd->setText(Shown(o.sd));
        const QString why = tr("Computed from the observations of %1").arg(FromStd(current.source));
        mean->setToolTip(why);
        sd->setToolTip(why);
        observedText->setText(FromStd(ObservationsSummary(o)));
        histogram->setHistogram(HistogramOf(o));
    }
    observed->setVisible(withObservations);
}

}  // namespace quendar
