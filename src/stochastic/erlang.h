#pragma once

#include <cstdint>
#include <span>

#include "common/real.h"
#include "stochastic/demand.h"

namespace quendar {

// Sum of z^j / j! for j = 0 .. n; 0 for n < 0.
Real PartialExpSum(std::int32_t n, Real z);

// For X ~ Erlang(k, r) and a point x >= 0: P(X > x), E[(X - x)+] and E[((X - x)+)^2].
Real ErlangTail(std::int32_t k, Real x, Real r);
Real ErlangLoss1(std::int32_t k, Real x, Real r);
Real ErlangLoss2(std::int32_t k, Real x, Real r);

// The same for a fitted mixture: p F(k1, y, r1) + (1 - p) F(k2, y, r2).
Real MixedErlangTail(const DemandFit& fit, Real y);
Real MixedErlangLoss1(const DemandFit& fit, Real y);
Real MixedErlangLoss2(const DemandFit& fit, Real y);

// Approximate probability that the period in which an order x arrives ends without a stock-out.
// pipeline[1 .. L - 1] are the orders that arrive before it, entry 1 first (entry 0 and entry L
// are not read: x takes the place of entry L); onHand is the stock for the current period's demand.
// Working backwards from the arrival period, the demand not covered in one period is carried,
// together with the demand of the period before, against the order that arrived there; each
// carried quantity is fitted by its mean and standard deviation. For s(D) = 0 the carried
// quantities are point masses. A tail probability of exactly 0 makes the product 0 and the result 1.
Real NoStockoutProbability(std::span<const Real> pipeline, std::int32_t L, Real onHand,
                           Real meanDemand, Real sdDemand, Real x);

// The same probability with every Erlang function evaluated on its own: the reference that
// NoStockoutProbability, which shares the exponential and the partial sums, equals bit for bit.
Real NoStockoutProbabilityLiteral(std::span<const Real> pipeline, std::int32_t L, Real onHand,
                                  Real meanDemand, Real sdDemand, Real x);

// NoStockoutProbability for one lead time, E[D] and s(D), equal to it bit for bit. The fit of the
// first step depends on E[D] and s(D) alone and is made once, when the evaluator is made.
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
    struct EstimateFit {
        double mixProb, rate1, rate2;
        std::int32_t phasesA, phasesB;
    };
    EstimateFit firstEstimateFit_{};  // firstFit_ in double precision
};

}  // namespace quendar
