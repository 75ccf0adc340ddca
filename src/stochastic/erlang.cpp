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

CarriedMoments PointMass(Real m, Real y) {
    const Real excess = m > y ? m - y : 0;
    return {excess, excess * excess, m > y ? Real{1} : Real{0}};
}

// Each Erlang function evaluated on its own, as written.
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

// S(n) for n = first .. first + count - 1 of one running sum: every S(n) with n < k + 3 is a
// prefix of the same series, so one pass gives the partial sums that the separate evaluations
// would compute, bit for bit.
void PrefixSums(std::int64_t first, int count, Real z, Real* sums) {
    Real sum = 0;
    Real term = 1;
    std::int64_t j = 0;
    for (; j < first; ++j) {
        sum = sum + term;
        term = term * (z / static_cast<Real>(j + 1));
    }
    int i = 0;
    for (; i < count && first + i < 0; ++i) sums[i] = 0;
    for (; i < count; ++i, ++j) {
        sum = sum + term;
        term = term * (z / static_cast<Real>(j + 1));
        sums[i] = sum;
    }
}

// The three functions of one branch from S(k - 2), S(k - 1), S(k), S(k + 1) and e.
CarriedMoments BranchFromSums(std::int32_t k, Real x, Real r, Real e, const Real* s) {
    const Real kk = static_cast<Real>(k);
    const Real kNext = static_cast<Real>(static_cast<std::int64_t>(k) + 1);
    const Real tail = s[1] * e;
    const Real loss1 = ((kk / r) * s[1] - x * s[0]) * e;
    const Real loss2 = ((kk * kNext) / r / r * s[3] - (2 * x) * kk / r * s[2] + (x * x) * s[1]) * e;
    return {loss1, loss2, tail};
}

// The same values as CarriedLiteral with one exponential and one pass over the partial sums per
// rate: the Erlang mixture's two branches share the rate, and Erlang(k + 1) needs the sums of
// Erlang(k) shifted by one.
CarriedMoments Carried(Real m, Real s, Real y) {
    const Real a = (s * s) / (m * m);
    if (a == 0) return PointMass(m, y);
    DemandFit fit;
    FitTwoMoments(m, a, FitForm::Inner, fit);
    CarriedMoments first, second;
    if (fit.phasesB == fit.phasesA + 1 && fit.rate1 == fit.rate2) {
        const Real r = fit.rate1;
        const Real e = std::exp((-r) * y);
        Real sums[5];  // S(k - 2) .. S(k + 2)
        PrefixSums(static_cast<std::int64_t>(fit.phasesA) - 2, 5, r * y, sums);
        first = BranchFromSums(fit.phasesA, y, r, e, sums);
        second = BranchFromSums(fit.phasesB, y, r, e, sums + 1);
    } else {
        Real sums[4];
        const Real e1 = std::exp((-fit.rate1) * y);
        PrefixSums(static_cast<std::int64_t>(fit.phasesA) - 2, 4, fit.rate1 * y, sums);
        first = BranchFromSums(fit.phasesA, y, fit.rate1, e1, sums);
        const Real e2 = std::exp((-fit.rate2) * y);
        PrefixSums(static_cast<std::int64_t>(fit.phasesB) - 2, 4, fit.rate2 * y, sums);
        second = BranchFromSums(fit.phasesB, y, fit.rate2, e2, sums);
    }
    const Real p = fit.mixProb;
    return {p * first.loss1 + (1 - p) * second.loss1, p * first.loss2 + (1 - p) * second.loss2,
            p * first.tail + (1 - p) * second.tail};
}

template <CarriedMoments (*CarriedAt)(Real, Real, Real)>
Real NoStockout(std::span<const Real> pipeline, std::int32_t L, Real onHand, Real meanDemand,
                Real sdDemand, Real x) {
    Real m = meanDemand;
    Real s = sdDemand;
    Real p = 1;
    for (std::int32_t j = L; j >= 1; --j) {
        const Real y = j == L ? x : pipeline[static_cast<std::size_t>(j)];
        const CarriedMoments c = CarriedAt(m, s, y);
        p = p * c.tail;
        if (c.tail == 0) return 1;
        const Real m1 = c.loss1 / c.tail;
        const Real m2 = c.loss2 / c.tail;
        s = std::sqrt(m2 - m1 * m1);
        s = std::sqrt(sdDemand * sdDemand + s * s);
        m = m1 + meanDemand;
    }
    p = p * CarriedAt(m, s, onHand).tail;
    return 1 - p;
}

}  // namespace

Real MixedErlangTail(const DemandFit& fit, Real y) { return Mixed(ErlangTail, fit, y); }
Real MixedErlangLoss1(const DemandFit& fit, Real y) { return Mixed(ErlangLoss1, fit, y); }
Real MixedErlangLoss2(const DemandFit& fit, Real y) { return Mixed(ErlangLoss2, fit, y); }

Real NoStockoutProbability(std::span<const Real> pipeline, std::int32_t L, Real onHand,
                           Real meanDemand, Real sdDemand, Real x) {
    return NoStockout<Carried>(pipeline, L, onHand, meanDemand, sdDemand, x);
}

Real NoStockoutProbabilityLiteral(std::span<const Real> pipeline, std::int32_t L, Real onHand,
                                  Real meanDemand, Real sdDemand, Real x) {
    return NoStockout<CarriedLiteral>(pipeline, L, onHand, meanDemand, sdDemand, x);
}

}  // namespace quendar
