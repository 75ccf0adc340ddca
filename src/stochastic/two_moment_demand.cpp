#include "stochastic/two_moment_demand.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/whole_part.h"

namespace quendar {
namespace {

// The fit of FitTwoMoments; kTruncateQuickly takes trunc(1 / a) without trunc and the conversion
// where that gives the same phase count.
template <bool kTruncateQuickly>
void Fit(Real mean, Real cv2, FitForm form, DemandFit& fit) {
    const Real a = cv2;
    if (form == FitForm::Demand && a == 0) return;
    if (a > 1) {
        const Real t = std::sqrt((a - 0.5L) / (a + 1)) + 1;
        fit.rate1 = t * (2 / mean);
        fit.rate2 = 4 / mean - fit.rate1;
        fit.mixProb = ((fit.rate2 * mean - 1) * fit.rate1) / (fit.rate2 - fit.rate1);
        fit.phasesA = 1;
        fit.phasesB = 1;
        return;
    }
    const Real quotient = 1 / a;
    std::int32_t k;
    if (kTruncateQuickly && std::isgreaterequal(quotient, Real{0}) &&
        std::isless(quotient, 2147483647.0L)) {
        k = static_cast<std::int32_t>(WholePart(quotient));
    } else {
        const Real phases = std::trunc(quotient);
        if (!(phases < 2147483647.0L)) {
            // The phase count k or k + 1 does not fit a 32-bit integer: a carried quantity with
            // almost no variance, or a computation that already failed (a is NaN). The conversion
            // is an invalid operation; the fit becomes NaN with one phase so that the fault is
            // reported at the end of the work without a loop over billions of phases.
            std::feraiseexcept(FE_INVALID);
            const Real nan = std::numeric_limits<Real>::quiet_NaN();
            fit = {nan, nan, nan, 1, 2};
            return;
        }
        k = static_cast<std::int32_t>(phases);
    }
    fit.phasesA = k;
    fit.phasesB = k + 1;
    const std::int64_t k1 = static_cast<std::int64_t>(k) + 1;
    Real radicand;
    if (form == FitForm::Demand) {
        // (k + 1)^2 as a 64-bit product: exact for every 32-bit k.
        radicand = std::fabs((a + 1) * static_cast<Real>(k1) - a * static_cast<Real>(k1 * k1));
    } else {
        radicand = (1 - static_cast<Real>(k) * a) * static_cast<Real>(k1);
    }
    fit.mixProb = (a * static_cast<Real>(k1) - std::sqrt(radicand)) / (a + 1);
    fit.rate1 = (static_cast<Real>(k1) - fit.mixProb) / mean;
    fit.rate2 = fit.rate1;
}

}  // namespace

void FitTwoMoments(Real mean, Real cv2, FitForm form, DemandFit& fit) {
    Fit<false>(mean, cv2, form, fit);
}

void FitTwoMomentsQuickly(Real mean, Real cv2, FitForm form, DemandFit& fit) {
    Fit<true>(mean, cv2, form, fit);
}

TwoMomentDemand MakeTwoMomentDemand(Real meanDemand, Real sdDemand) {
    TwoMomentDemand model;
    model.meanDemand = meanDemand;
    model.sdDemand = sdDemand;
    const Real ratio = sdDemand / meanDemand;
    model.demandCv2 = ratio * ratio;
    FitTwoMoments(model.meanDemand, model.demandCv2, FitForm::Demand, model.fit);
    return model;
}

std::int64_t MostPhasesPerDraw(const TwoMomentDemand& model) {
    if (model.demandCv2 == 0) return 0;
    const DemandFit& fit = model.fit;
    std::int64_t phases = 0;
    if (fit.mixProb > 0) phases = std::max<std::int64_t>(phases, fit.phasesA);
    if (!(fit.mixProb >= 1)) phases = std::max<std::int64_t>(phases, fit.phasesB);
    return phases;
}

}  // namespace quendar
