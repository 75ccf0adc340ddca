/*
 * Evaluates the no-stock-out probability repeatedly for fixed demand parameters. The constructor
 * prepares the fit of the first step, and both exact evaluations hand it to Recursion through a
 * callback, while later steps are fitted afresh because their mean and deviation depend on the
 * orders. The two evaluations differ in the last factor alone, and neither changes the object.
 */
#include "stochastic/no_stockout_evaluator.h"

#include "stochastic/erlang_shared_sums.h"
#include "stochastic/no_stockout_steps.h"

namespace quendar {
namespace {

using no_stockout::CarriedMoments;
using no_stockout::PointMass;

CarriedMoments Carried(Real m, Real s, Real y) {
    return no_stockout::Carried<FitTwoMomentsQuickly>(
        m, s, y, [](const DemandFit& fit, Real y) { return MixtureMoments(fit, y); });
}

// MixtureTail returns a plain number, which makes the shared Carried template return the tail of a
// point mass as well.
Real CarriedTail(Real m, Real s, Real y) {
    return no_stockout::Carried<FitTwoMomentsQuickly>(
        m, s, y, [](const DemandFit& fit, Real y) { return MixtureTail(fit, y); });
}

}  // namespace

NoStockoutEvaluator::NoStockoutEvaluator(std::int32_t L, Real meanDemand, Real sdDemand)
    : L_(L), meanDemand_(meanDemand), sdDemand_(sdDemand) {
    if (L < 1) return;  // no step: the first fit is never made
    firstCv2_ = (sdDemand * sdDemand) / (meanDemand * meanDemand);
    // Without variance no fit is made; the callbacks test the same firstCv2_ and use PointMass
    // instead, so firstFit_ is not read unfilled.
    if (firstCv2_ != 0) FitTwoMomentsQuickly(meanDemand, firstCv2_, FitForm::Inner, firstFit_);
}

Real NoStockoutEvaluator::operator()(std::span<const Real> pipeline, Real onHand, Real x) const {
    return no_stockout::Recursion(
        pipeline, L_, onHand, meanDemand_, sdDemand_, x,
        [](Real m, Real s, Real y) { return Carried(m, s, y); },
        [&](Real y) {
            return firstCv2_ == 0 ? PointMass(meanDemand_, y) : MixtureMoments(firstFit_, y);
        },
        [](Real m, Real s, Real y) { return Carried(m, s, y).tail; });
}

Real NoStockoutEvaluator::Value(std::span<const Real> pipeline, Real onHand, Real x) const {
    return no_stockout::Recursion(
        pipeline, L_, onHand, meanDemand_, sdDemand_, x,
        [](Real m, Real s, Real y) { return Carried(m, s, y); },
        [&](Real y) {
            return firstCv2_ == 0 ? PointMass(meanDemand_, y) : MixtureMoments(firstFit_, y);
        },
        [](Real m, Real s, Real y) { return CarriedTail(m, s, y); });
}

}  // namespace quendar
