#include "stochastic/no_stockout.h"

#include "stochastic/demand.h"
#include "stochastic/erlang.h"
#include "stochastic/no_stockout_steps.h"

namespace quendar {
namespace {

using no_stockout::CarriedMoments;
using no_stockout::PointMass;

CarriedMoments CarriedLiteral(Real m, Real s, Real y) {
    const Real a = (s * s) / (m * m);
    if (a == 0) return PointMass(m, y);
    DemandFit fit;
    FitTwoMoments(m, a, FitForm::Inner, fit);
    const Real e1 = MixedErlangLoss1(fit, y);
    const Real e2 = MixedErlangLoss2(fit, y);
    const Real t = MixedErlangTail(fit, y);
    return {e1, e2, t};
}

CarriedMoments CarriedShared(Real m, Real s, Real y) {
    const Real a = (s * s) / (m * m);
    if (a == 0) return PointMass(m, y);
    DemandFit fit;
    FitTwoMoments(m, a, FitForm::Inner, fit);
    return MixtureMoments(fit, y);
}

}  // namespace

Real NoStockoutProbabilityLiteral(std::span<const Real> pipeline, std::int32_t L, Real onHand,
                                  Real meanDemand, Real sdDemand, Real x) {
    return no_stockout::Recursion(
        pipeline, L, onHand, meanDemand, sdDemand, x,
        [](Real m, Real s, Real y) { return CarriedLiteral(m, s, y); },
        [&](Real y) { return CarriedLiteral(meanDemand, sdDemand, y); },
        [](Real m, Real s, Real y) { return CarriedLiteral(m, s, y).tail; });
}

Real NoStockoutProbability(std::span<const Real> pipeline, std::int32_t L, Real onHand,
                           Real meanDemand, Real sdDemand, Real x) {
    return no_stockout::Recursion(
        pipeline, L, onHand, meanDemand, sdDemand, x,
        [](Real m, Real s, Real y) { return CarriedShared(m, s, y); },
        [&](Real y) { return CarriedShared(meanDemand, sdDemand, y); },
        [](Real m, Real s, Real y) { return CarriedShared(m, s, y).tail; });
}

}  // namespace quendar
