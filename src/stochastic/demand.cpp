#include "stochastic/demand.h"

#include <cmath>

namespace quendar {

void FitTwoMoments(Real mean, Real cv2, FitForm form, DemandFit& fit) {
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
    const std::int32_t k = static_cast<std::int32_t>(std::trunc(1 / a));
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

DemandModel MakeDemandModel(Real meanDemand, Real sdDemand, const DemandFit& fit) {
    DemandModel model;
    model.meanDemand = meanDemand;
    model.sdDemand = sdDemand;
    const Real ratio = sdDemand / meanDemand;
    model.demandCv2 = ratio * ratio;
    model.fit = fit;
    FitTwoMoments(model.meanDemand, model.demandCv2, FitForm::Demand, model.fit);
    return model;
}

DemandStreams SeededDemandStreams(int seedCount) {
    const SeedTable seeds = FillSeedTable(seedCount);
    return {RandomStream{seeds[3]}, RandomStream{seeds[4]}};
}

}  // namespace quendar
