#include "stochastic/erlang.h"

#include <cmath>

namespace quendar {

Real PartialExpSum(std::int32_t n, Real z) {
    Real sum = 0;
    Real term = 1;
    for (std::int32_t j = 0; j <= n; ++j) {
        sum = sum + term;
        term = term * (z / static_cast<Real>(static_cast<std::int64_t>(j) + 1));
    }
    return sum;
}

Real ErlangTail(std::int32_t k, Real x, Real r) {
    const Real s = PartialExpSum(k - 1, r * x);
    const Real e = std::exp((-r) * x);
    return s * e;
}

Real ErlangLoss1(std::int32_t k, Real x, Real r) {
    const Real z = r * x;
    const Real s1 = PartialExpSum(k - 1, z);
    const Real s2 = PartialExpSum(k - 2, z);
    const Real e = std::exp((-r) * x);
    const Real kk = static_cast<Real>(k);
    return ((kk / r) * s1 - x * s2) * e;
}

Real ErlangLoss2(std::int32_t k, Real x, Real r) {
    const Real z = r * x;
    const Real sUp = PartialExpSum(k + 1, z);
    const Real sMid = PartialExpSum(k, z);
    const Real sLow = PartialExpSum(k - 1, z);
    const Real e = std::exp((-r) * x);
    const Real kk = static_cast<Real>(k);
    const Real kNext = static_cast<Real>(static_cast<std::int64_t>(k) + 1);
    return ((kk * kNext) / r / r * sUp - (2 * x) * kk / r * sMid + (x * x) * sLow) * e;
}

namespace {

template <typename F>
Real Mixed(F f, const DemandFit& fit, Real y) {
    return fit.mixProb * f(fit.phasesA, y, fit.rate1) + (1 - fit.mixProb) * f(fit.phasesB, y, fit.rate2);
}

struct CarriedMoments {
    Real loss1;
    Real loss2;
    Real tail;
};

// Loss functions and tail at y of the quantity with mean m and standard deviation s: the fitted
// mixture, or the point mass at m when s = 0.
CarriedMoments Carried(Real m, Real s, Real y) {
    const Real a = (s * s) / (m * m);
    if (a == 0) {
        const Real excess = m > y ? m - y : 0;
        return {excess, excess * excess, m > y ? Real{1} : Real{0}};
    }
    DemandFit fit;
    FitTwoMoments(m, a, FitForm::Inner, fit);
    const Real e1 = MixedErlangLoss1(fit, y);
    const Real e2 = MixedErlangLoss2(fit, y);
    const Real t = MixedErlangTail(fit, y);
    return {e1, e2, t};
}

}  // namespace

Real MixedErlangTail(const DemandFit& fit, Real y) { return Mixed(ErlangTail, fit, y); }
Real MixedErlangLoss1(const DemandFit& fit, Real y) { return Mixed(ErlangLoss1, fit, y); }
Real MixedErlangLoss2(const DemandFit& fit, Real y) { return Mixed(ErlangLoss2, fit, y); }

Real NoStockoutProbability(std::span<const Real> pipeline, std::int32_t L, Real onHand,
                           Real meanDemand, Real sdDemand, Real x) {
    Real m = meanDemand;
    Real s = sdDemand;
    Real p = 1;
    for (std::int32_t j = L; j >= 1; --j) {
        const Real y = j == L ? x : pipeline[static_cast<std::size_t>(j)];
        const CarriedMoments c = Carried(m, s, y);
        p = p * c.tail;
        if (c.tail == 0) return 1;
        const Real m1 = c.loss1 / c.tail;
        const Real m2 = c.loss2 / c.tail;
        s = std::sqrt(m2 - m1 * m1);
        s = std::sqrt(sdDemand * sdDemand + s * s);
        m = m1 + meanDemand;
    }
    p = p * Carried(m, s, onHand).tail;
    return 1 - p;
}

}  // namespace quendar
