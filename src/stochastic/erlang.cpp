#include "stochastic/erlang.h"

#include <cmath>
#include <limits>
#include <optional>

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
CarriedMoments CarriedFitted(const DemandFit& fit, Real y) {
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

using FitFunction = void (*)(Real, Real, FitForm, DemandFit&);

template <FitFunction FitInner = FitTwoMoments>
CarriedMoments Carried(Real m, Real s, Real y) {
    const Real a = (s * s) / (m * m);
    if (a == 0) return PointMass(m, y);
    DemandFit fit;
    FitInner(m, a, FitForm::Inner, fit);
    return CarriedFitted(fit, y);
}

// The tail alone of Carried(m, s, y), from the same arithmetic.
Real CarriedTail(Real m, Real s, Real y) {
    const Real a = (s * s) / (m * m);
    if (a == 0) return PointMass(m, y).tail;
    DemandFit fit;
    FitTwoMomentsQuickly(m, a, FitForm::Inner, fit);
    Real first, second;
    if (fit.phasesB == fit.phasesA + 1 && fit.rate1 == fit.rate2) {
        const Real r = fit.rate1;
        const Real e = std::exp((-r) * y);
        Real sums[2];  // S(k - 1), S(k)
        PrefixSums(static_cast<std::int64_t>(fit.phasesA) - 1, 2, r * y, sums);
        first = sums[0] * e;
        second = sums[1] * e;
    } else {
        Real sum;
        const Real e1 = std::exp((-fit.rate1) * y);
        PrefixSums(static_cast<std::int64_t>(fit.phasesA) - 1, 1, fit.rate1 * y, &sum);
        first = sum * e1;
        const Real e2 = std::exp((-fit.rate2) * y);
        PrefixSums(static_cast<std::int64_t>(fit.phasesB) - 1, 1, fit.rate2 * y, &sum);
        second = sum * e2;
    }
    const Real p = fit.mixProb;
    return p * first + (1 - p) * second;
}

// firstStep(x) gives the moments of the step j = L, where the carried quantity is one demand;
// lastTail(m, s, onHand) the tail of the last factor.
template <CarriedMoments (*CarriedAt)(Real, Real, Real), class FirstStep, class LastTail>
Real NoStockout(std::span<const Real> pipeline, std::int32_t L, Real onHand, Real meanDemand,
                Real sdDemand, Real x, FirstStep firstStep, LastTail lastTail) {
    Real m = meanDemand;
    Real s = sdDemand;
    Real p = 1;
    for (std::int32_t j = L; j >= 1; --j) {
        const Real y = j == L ? x : pipeline[static_cast<std::size_t>(j)];
        const CarriedMoments c = j == L ? firstStep(y) : CarriedAt(m, s, y);
        p = p * c.tail;
        if (c.tail == 0) return 1;
        const Real m1 = c.loss1 / c.tail;
        const Real m2 = c.loss2 / c.tail;
        s = std::sqrt(m2 - m1 * m1);
        s = std::sqrt(sdDemand * sdDemand + s * s);
        m = m1 + meanDemand;
    }
    p = p * lastTail(m, s, onHand);
    return 1 - p;
}

// The same computation in double precision, for estimates only: nothing exact depends on it.
namespace estimate {

struct Fit {
    double mixProb, rate1, rate2;
    std::int32_t phasesA, phasesB;
};

struct Moments {
    double loss1, loss2, tail;
};

// False where the fit would need more phases than an estimate should sum.
bool FitMoments(double mean, double a, Fit& fit) {
    if (a > 1) {
        const double t = std::sqrt((a - 0.5) / (a + 1)) + 1;
        fit.rate1 = t * (2 / mean);
        fit.rate2 = 4 / mean - fit.rate1;
        fit.mixProb = ((fit.rate2 * mean - 1) * fit.rate1) / (fit.rate2 - fit.rate1);
        fit.phasesA = 1;
        fit.phasesB = 1;
        return true;
    }
    const double quotient = 1 / a;
    if (!(quotient >= 0 && quotient < 1e7)) return false;
    const std::int32_t k = static_cast<std::int32_t>(quotient);
    const double k1 = k + 1.0;
    fit.phasesA = k;
    fit.phasesB = k + 1;
    fit.mixProb = (a * k1 - std::sqrt((1 - k * a) * k1)) / (a + 1);
    fit.rate1 = (k1 - fit.mixProb) / mean;
    fit.rate2 = fit.rate1;
    return true;
}

void PrefixSums(std::int64_t first, int count, double z, double* sums) {
    double sum = 0;
    double term = 1;
    std::int64_t j = 0;
    for (; j < first; ++j) {
        sum += term;
        term *= z / static_cast<double>(j + 1);
    }
    int i = 0;
    for (; i < count && first + i < 0; ++i) sums[i] = 0;
    for (; i < count; ++i, ++j) {
        sum += term;
        term *= z / static_cast<double>(j + 1);
        sums[i] = sum;
    }
}

Moments Branch(std::int32_t k, double x, double r, double e, const double* s) {
    const double kk = k;
    return {((kk / r) * s[1] - x * s[0]) * e,
            ((kk * (kk + 1)) / r / r * s[3] - (2 * x) * kk / r * s[2] + (x * x) * s[1]) * e,
            s[1] * e};
}

Moments CarriedFitted(const Fit& fit, double y) {
    Moments first, second;
    double sums[5];
    if (fit.phasesB == fit.phasesA + 1 && fit.rate1 == fit.rate2) {
        const double r = fit.rate1;
        const double e = std::exp(-r * y);
        PrefixSums(fit.phasesA - 2, 5, r * y, sums);
        first = Branch(fit.phasesA, y, r, e, sums);
        second = Branch(fit.phasesB, y, r, e, sums + 1);
    } else {
        PrefixSums(fit.phasesA - 2, 4, fit.rate1 * y, sums);
        first = Branch(fit.phasesA, y, fit.rate1, std::exp(-fit.rate1 * y), sums);
        PrefixSums(fit.phasesB - 2, 4, fit.rate2 * y, sums);
        second = Branch(fit.phasesB, y, fit.rate2, std::exp(-fit.rate2 * y), sums);
    }
    const double p = fit.mixProb;
    return {p * first.loss1 + (1 - p) * second.loss1, p * first.loss2 + (1 - p) * second.loss2,
            p * first.tail + (1 - p) * second.tail};
}

std::optional<Moments> Carried(double m, double s, double y) {
    const double a = (s * s) / (m * m);
    if (a == 0) {
        const double excess = m > y ? m - y : 0;
        return Moments{excess, excess * excess, m > y ? 1.0 : 0.0};
    }
    Fit fit;
    if (!FitMoments(m, a, fit)) return std::nullopt;
    return CarriedFitted(fit, y);
}

std::optional<double> Tail(double m, double s, double y) {
    const double a = (s * s) / (m * m);
    if (a == 0) return m > y ? 1.0 : 0.0;
    Fit fit;
    if (!FitMoments(m, a, fit)) return std::nullopt;
    double sums[2];
    if (fit.phasesB == fit.phasesA + 1 && fit.rate1 == fit.rate2) {
        const double e = std::exp(-fit.rate1 * y);
        PrefixSums(fit.phasesA - 1, 2, fit.rate1 * y, sums);
        return fit.mixProb * (sums[0] * e) + (1 - fit.mixProb) * (sums[1] * e);
    }
    PrefixSums(fit.phasesA - 1, 1, fit.rate1 * y, sums);
    PrefixSums(fit.phasesB - 1, 1, fit.rate2 * y, sums + 1);
    return fit.mixProb * (sums[0] * std::exp(-fit.rate1 * y)) +
           (1 - fit.mixProb) * (sums[1] * std::exp(-fit.rate2 * y));
}

}  // namespace estimate

}  // namespace

Real MixedErlangTail(const DemandFit& fit, Real y) { return Mixed(ErlangTail, fit, y); }
Real MixedErlangLoss1(const DemandFit& fit, Real y) { return Mixed(ErlangLoss1, fit, y); }
Real MixedErlangLoss2(const DemandFit& fit, Real y) { return Mixed(ErlangLoss2, fit, y); }

Real NoStockoutProbability(std::span<const Real> pipeline, std::int32_t L, Real onHand,
                           Real meanDemand, Real sdDemand, Real x) {
    return NoStockout<Carried<>>(
        pipeline, L, onHand, meanDemand, sdDemand, x,
        [&](Real y) { return Carried(meanDemand, sdDemand, y); },
        [](Real m, Real s, Real y) { return Carried(m, s, y).tail; });
}

Real NoStockoutProbabilityLiteral(std::span<const Real> pipeline, std::int32_t L, Real onHand,
                                  Real meanDemand, Real sdDemand, Real x) {
    return NoStockout<CarriedLiteral>(
        pipeline, L, onHand, meanDemand, sdDemand, x,
        [&](Real y) { return CarriedLiteral(meanDemand, sdDemand, y); },
        [](Real m, Real s, Real y) { return CarriedLiteral(m, s, y).tail; });
}

NoStockoutEvaluator::NoStockoutEvaluator(std::int32_t L, Real meanDemand, Real sdDemand)
    : L_(L), meanDemand_(meanDemand), sdDemand_(sdDemand) {
    if (L < 1) return;  // no step: the first fit is never made
    firstCv2_ = (sdDemand * sdDemand) / (meanDemand * meanDemand);
    if (firstCv2_ != 0) FitTwoMomentsQuickly(meanDemand, firstCv2_, FitForm::Inner, firstFit_);
    firstEstimateFit_ = {static_cast<double>(firstFit_.mixProb),
                         static_cast<double>(firstFit_.rate1), static_cast<double>(firstFit_.rate2),
                         firstFit_.phasesA, firstFit_.phasesB};
}

Real NoStockoutEvaluator::operator()(std::span<const Real> pipeline, Real onHand, Real x) const {
    return NoStockout<Carried<FitTwoMomentsQuickly>>(
        pipeline, L_, onHand, meanDemand_, sdDemand_, x,
        [&](Real y) {
            return firstCv2_ == 0 ? PointMass(meanDemand_, y) : CarriedFitted(firstFit_, y);
        },
        [](Real m, Real s, Real y) { return Carried<FitTwoMomentsQuickly>(m, s, y).tail; });
}

double NoStockoutEvaluator::Estimate(std::span<const Real> pipeline, Real onHand, Real x) const {
    const double meanDemand = static_cast<double>(meanDemand_);
    const double sdDemand = static_cast<double>(sdDemand_);
    const estimate::Fit first{firstEstimateFit_.mixProb, firstEstimateFit_.rate1,
                              firstEstimateFit_.rate2, firstEstimateFit_.phasesA,
                              firstEstimateFit_.phasesB};
    double m = meanDemand;
    double s = sdDemand;
    double p = 1;
    for (std::int32_t j = L_; j >= 1; --j) {
        const double y = static_cast<double>(j == L_ ? x : pipeline[static_cast<std::size_t>(j)]);
        const std::optional<estimate::Moments> c = j == L_ && firstCv2_ != 0
                                                       ? estimate::CarriedFitted(first, y)
                                                       : estimate::Carried(m, s, y);
        if (!c) return std::numeric_limits<double>::quiet_NaN();
        p *= c->tail;
        if (c->tail == 0) return 1;
        const double m1 = c->loss1 / c->tail;
        const double m2 = c->loss2 / c->tail;
        s = std::sqrt(m2 - m1 * m1);
        s = std::sqrt(sdDemand * sdDemand + s * s);
        m = m1 + meanDemand;
    }
    const std::optional<double> last = estimate::Tail(m, s, static_cast<double>(onHand));
    if (!last) return std::numeric_limits<double>::quiet_NaN();
    return 1 - p * *last;
}

Real NoStockoutEvaluator::Value(std::span<const Real> pipeline, Real onHand, Real x) const {
    return NoStockout<Carried<FitTwoMomentsQuickly>>(
        pipeline, L_, onHand, meanDemand_, sdDemand_, x,
        [&](Real y) {
            return firstCv2_ == 0 ? PointMass(meanDemand_, y) : CarriedFitted(firstFit_, y);
        },
        CarriedTail);
}

}  // namespace quendar
