/*
 * Computes the tail probability and the first and second moments of the excess over a level, for
 * Erlang demand and for a mixture of two Erlangs. Each Erlang function hands WrittenOrScaled two
 * routes to one figure: partial exponential sums times an exponential, and scaled sums for when
 * those overflow. The mixed versions weigh two such results by mixProb.
 */
#include "stochastic/erlang.h"

#include <cmath>

#include "common/exact_math.h"
#include "stochastic/erlang_scaled_sums.h"

namespace quendar {

// Adds z^j / j! for j = 0 to n, each term made from the one before: n = 2, z = 2 gives 1 + 2 + 2 =
// 5. A negative n gives 0, which ErlangLoss1 needs at k = 1.
Real PartialExpSum(std::int32_t n, Real z) {
    Real sum = 0;
    Real term = 1;
    for (std::int32_t j = 0; j <= n; ++j) {
        sum = sum + term;
        term = term * (z / static_cast<Real>(static_cast<std::int64_t>(j) + 1));
    }
    return sum;
}

namespace {

// Each function as written; where z = r x lies beyond the written form's range and its result
// overflowed, from the scaled sums instead, the flags of the overflow put back as they were.
template <class Written, class Scaled>
Real WrittenOrScaled(Real z, Written written, Scaled scaled) {
    // Negated so that a NaN z takes the written form too.
    if (!(z > erlang_scaled::SafeZ<Real>())) return written();
    const erlang_scaled::SavedFaultFlags saved;
    const Real result = written();
    if (std::isfinite(result)) return result;
    saved.Restore();
    return scaled();
}

}  // namespace

Real ErlangTail(std::int32_t k, Real x, Real r) {
    return WrittenOrScaled(
        r * x,
        [&] {
            const Real s = PartialExpSum(k - 1, r * x);
            const Real e = Exp((-r) * x);
            return s * e;
        },
        [&] { return erlang_scaled::ScaledBranch(k, x, r).tail; });
}

Real ErlangLoss1(std::int32_t k, Real x, Real r) {
    return WrittenOrScaled(
        r * x,
        [&] {
            const Real z = r * x;
            const Real s1 = PartialExpSum(k - 1, z);
            const Real s2 = PartialExpSum(k - 2, z);
            const Real e = Exp((-r) * x);
            const Real kk = static_cast<Real>(k);
            // Both sums stop one term early because the next terms, (k / r) z^k / k! and x z^(k-1)
            // / (k-1)!, cancel. For k = 2, r = 1, x = 2: (2 * 3 - 2 * 1) e^-2 = 4 e^-2.
            return ((kk / r) * s1 - x * s2) * e;
        },
        [&] { return erlang_scaled::ScaledBranch(k, x, r).loss1; });
}

Real ErlangLoss2(std::int32_t k, Real x, Real r) {
    return WrittenOrScaled(
        r * x,
        [&] {
            const Real z = r * x;
            const Real sUp = PartialExpSum(k + 1, z);
            const Real sMid = PartialExpSum(k, z);
            const Real sLow = PartialExpSum(k - 1, z);
            const Real e = Exp((-r) * x);
            const Real kk = static_cast<Real>(k);
            const Real kNext = static_cast<Real>(static_cast<std::int64_t>(k) + 1);
            // (D - x)^2 expanded over D > x: the second moment, less 2x times the first, plus x^2
            // times the tail.
            return ((kk * kNext) / r / r * sUp - (2 * x) * kk / r * sMid + (x * x) * sLow) * e;
        },
        [&] { return erlang_scaled::ScaledBranch(k, x, r).loss2; });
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
