/*
 * Computes the no-stock-out probability in two ways that differ in how a carried quantity's
 * moments are evaluated. Both fit with FitTwoMoments and pass a callback to the same Recursion,
 * which calls it for each step and for the last factor. A change to the fit or the recursion
 * therefore reaches both, while a change to the summation can make them differ.
 */
#include "stochastic/no_stockout.h"

#include "stochastic/erlang.h"
#include "stochastic/no_stockout_steps.h"
#include "stochastic/two_moment_demand.h"

namespace quendar {
namespace {

using no_stockout::CarriedMoments;

// The three results are returned by position, so their order must stay that of ErlangMoments:
// first loss, second loss, tail.
CarriedMoments CarriedLiteral(Real m, Real s, Real y) {
    return no_stockout::Carried<FitTwoMoments>(m, s, y, [](const DemandFit& fit, Real y) {
        const Real e1 = MixedErlangLoss1(fit, y);
        const Real e2 = MixedErlangLoss2(fit, y);
        const Real t = MixedErlangTail(fit, y);
        return CarriedMoments{e1, e2, t};
    });
}

CarriedMoments CarriedShared(Real m, Real s, Real y) {
    return no_stockout::Carried<FitTwoMoments>(
        m, s, y, [](const DemandFit& fit, Real y) { return MixtureMoments(fit, y); });
}

}  // namespace

Real NoStockoutProbabilityLiteral(std::span<const Real> pipeline, std::int32_t L, Real onHand,
                                  Real meanDemand, Real sdDemand, Real x) {
    return no_stockout::Recursion(pipeline, L, onHand, meanDemand, sdDemand, x,
                                  [](Real m, Real s, Real y) { return CarriedLiteral(m, s, y); });
}

Real NoStockoutProbability(std::span<const Real> pipeline, std::int32_t L, Real onHand,
                           Real meanDemand, Real sdDemand, Real x) {
    return no_stockout::Recursion(pipeline, L, onHand, meanDemand, sdDemand, x,
                                  [](Real m, Real s, Real y) { return CarriedShared(m, s, y); });
}

}  // namespace quendar
