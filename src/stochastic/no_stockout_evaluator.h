#pragma once

#include <cstdint>
#include <span>

#include "common/real.h"
#include "stochastic/two_moment_demand.h"

namespace quendar {

// NoStockoutProbability for one lead time, E[D] and s(D), equal to it bit for bit, for the many
// evaluations of the fixed-P3 rule in a run: the fit of the first step depends on E[D] and s(D)
// alone and is made once, when the evaluator is made; the inner fits take their phase count
// without switching the rounding mode (FitTwoMomentsQuickly).
class NoStockoutEvaluator {
  public:
    NoStockoutEvaluator(std::int32_t L, Real meanDemand, Real sdDemand);
    Real operator()(std::span<const Real> pipeline, Real onHand, Real x) const;
    // The same value without the loss functions of the last factor, which only its tail needs.
    // It raises no fault flag that the full evaluation does not, but may raise fewer.
    Real Value(std::span<const Real> pipeline, Real onHand, Real x) const;
    // The same computation in double precision: an estimate, NaN where it would be too long.
    double Estimate(std::span<const Real> pipeline, Real onHand, Real x) const;

  private:
    std::int32_t L_;
    Real meanDemand_;
    Real sdDemand_;
    Real firstCv2_ = 0;
    DemandFit firstFit_;
};

}  // namespace quendar
