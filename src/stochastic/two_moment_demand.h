#pragma once

#include <cstdint>

#include "common/exact_math.h"
#include "common/real.h"
#include "stochastic/random_stream.h"

namespace quendar {

// Two-moment fit of one period's demand: with probability mixProb the sum of phasesA exponential
// phases of rate rate1, otherwise the sum of phasesB phases of rate rate2.
struct DemandFit {
    Real mixProb = 0;
    Real rate1 = 0;
    Real rate2 = 0;
    std::int32_t phasesA = 0;
    std::int32_t phasesB = 0;
    friend bool operator==(const DemandFit&, const DemandFit&) = default;
};

// The demand form fits a policy's demand and leaves the fit as it is when a = 0; the inner form
// fits the carried quantities of the no-stock-out probability. They also differ in the radicand of
// the Erlang mixture (equal in exact arithmetic).
enum class FitForm { Demand, Inner };

// Fits mean mu and squared coefficient of variation a: for a <= 1 a mixture of Erlang(k) and
// Erlang(k + 1) with a common rate, k = trunc(1 / a); for a > 1 a two-phase hyperexponential with
// the gamma normalization. Requires mu > 0, a >= 0, and for the inner form a > 0.
void FitTwoMoments(Real mean, Real cv2, FitForm form, DemandFit& fit);

// The same fit bit for bit, with the phase count trunc(1 / a) found without switching the x87
// rounding mode, as trunc and the conversion to an integer each do twice: for the inner loop of the
// fixed-P3 rule, where those switches cost more than the rest of the fit.
void FitTwoMomentsQuickly(Real mean, Real cv2, FitForm form, DemandFit& fit);

// Demand given by its mean E[D] and standard deviation s(D) alone, drawn from the two-moment fit:
// the inputs, their squared coefficient of variation and the fit.
struct TwoMomentDemand {
    Real meanDemand = 0;
    Real sdDemand = 0;
    Real demandCv2 = 0;
    DemandFit fit;
    friend bool operator==(const TwoMomentDemand&, const TwoMomentDemand&) = default;
};

// demandCv2 = (s / mean) squared, the quotient first; the fit in its demand form (left at its
// zeros for s = 0, where it is never read).
TwoMomentDemand MakeTwoMomentDemand(Real meanDemand, Real sdDemand);

// The sum of the n exponential phases of rate r of one branch; the quotient is formed first and
// then subtracted.
inline Real SumOfPhases(const DemandFit& fit, bool firstBranch, RandomStream& phaseStream) {
    const std::int32_t n = firstBranch ? fit.phasesA : fit.phasesB;
    const Real r = firstBranch ? fit.rate1 : fit.rate2;
    Real d = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const Real v = DrawUniform(phaseStream);
        d = d - Ln(v) / r;
    }
    return d;
}

// One period's demand. With demandCv2 = 0 the mean, drawing nothing; otherwise one uniform from the
// choice stream and one per phase of the chosen branch.
inline Real DrawTwoMomentDemand(const TwoMomentDemand& model, RandomStream& choiceStream,
                                RandomStream& phaseStream) {
    if (model.demandCv2 == 0) return model.meanDemand;
    const Real u = DrawUniform(choiceStream);
    return SumOfPhases(model.fit, u < model.fit.mixProb, phaseStream);
}

// The most phases a draw can take: those of the longer branch the choice can pick (a uniform,
// strictly inside (0, 1), picks the first when it is below mixProb); none without variance.
std::int64_t MostPhasesPerDraw(const TwoMomentDemand& model);

}  // namespace quendar
