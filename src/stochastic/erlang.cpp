#include "stochastic/erlang.h"

#include "common/exact_math.h"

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
    const Real e = Exp((-r) * x);
    return s * e;
}

Real ErlangLoss1(std::int32_t k, Real x, Real r) {
    const Real z = r * x;
    const Real s1 = PartialExpSum(k - 1, z);
    const Real s2 = PartialExpSum(k - 2, z);
    const Real e = Exp((-r) * x);
    const Real kk = static_cast<Real>(k);
    return ((kk / r) * s1 - x * s2) * e;
}

Real ErlangLoss2(std::int32_t k, Real x, Real r) {
    const Real z = r * x;
    const Real sUp = PartialExpSum(k + 1, z);
    const Real sMid = PartialExpSum(k, z);
    const Real sLow = PartialExpSum(k - 1, z);
    const Real e = Exp((-r) * x);
    const Real kk = static_cast<Real>(k);
    const Real kNext = static_cast<Real>(static_cast<std::int64_t>(k) + 1);
    return ((kk * kNext) / r / r * sUp - (2 * x) * kk / r * sMid + (x * x) * sLow) * e;
}

namespace {

template <typename F>
Real Mixed(F f, const DemandFit& fit, Real y) {
    return fit.mixProb * f(fit.phasesA, y, fit.rate1) +
           (1 - fit.mixProb) * f(fit.phasesB, y, fit.rate2);
}

}  // namespace

Real MixedErlangTail(const DemandFit& fit, Real y) { return Mixed(ErlangTail, fit, y); }
Real MixedErlangLoss1(const DemandFit& fit, Real y) { return Mixed(ErlangLoss1, fit, y); }
Real MixedErlangLoss2(const DemandFit& fit, Real y) { return Mixed(ErlangLoss2, fit, y); }

}  // namespace quendar
