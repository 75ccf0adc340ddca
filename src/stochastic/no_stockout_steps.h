#pragma once

// The backward recursion of the no-stock-out probability, shared by its exact forms; which
// functions of a carried quantity it uses is theirs to choose.

#include <cmath>
#include <cstdint>
#include <span>
#include <type_traits>

#include "common/real.h"
#include "stochastic/erlang_shared_sums.h"
#include "stochastic/two_moment_demand.h"

namespace quendar::no_stockout {

using CarriedMoments = ErlangMoments<Real>;

// A carried quantity without variance: all of it lies at its mean m.
inline CarriedMoments PointMass(Real m, Real y) {
    const Real excess = m > y ? m - y : 0;
    return {excess, excess * excess, m > y ? Real{1} : Real{0}};
}

// The moments, or the tail alone, of a carried quantity of mean m and standard deviation s beyond
// y: a point mass without variance, otherwise momentsOf(fit, y) of the inner fit made by Fit.
template <void (*Fit)(Real, Real, FitForm, DemandFit&), class MomentsOf>
auto Carried(Real m, Real s, Real y, MomentsOf momentsOf) {
    using Result = decltype(momentsOf(DemandFit{}, y));
    const Real a = (s * s) / (m * m);
    if (a == 0) {
        const CarriedMoments point = PointMass(m, y);
        if constexpr (std::is_same_v<Result, CarriedMoments>) {
            return point;
        } else {
            return point.tail;
        }
    }
    DemandFit fit;
    Fit(m, a, FitForm::Inner, fit);
    return momentsOf(fit, y);
}

// carriedAt(m, s, y) gives the moments of a carried quantity of mean m and standard deviation s
// beyond y; firstStep(x) those of the step j = L, where the carried quantity is one demand;
// lastTail(m, s, onHand) the tail of the last factor.
template <class CarriedAt, class FirstStep, class LastTail>
Real Recursion(std::span<const Real> pipeline, std::int32_t L, Real onHand, Real meanDemand,
               Real sdDemand, Real x, CarriedAt carriedAt, FirstStep firstStep, LastTail lastTail) {
    Real m = meanDemand;
    Real s = sdDemand;
    Real p = 1;
    for (std::int32_t j = L; j >= 1; --j) {
        const Real y = j == L ? x : pipeline[static_cast<std::size_t>(j)];
        const CarriedMoments c = j == L ? firstStep(y) : carriedAt(m, s, y);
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

// The same with every step, the first and the last included, from carriedAt.
template <class CarriedAt>
Real Recursion(std::span<const Real> pipeline, std::int32_t L, Real onHand, Real meanDemand,
               Real sdDemand, Real x, CarriedAt carriedAt) {
    return Recursion(
        pipeline, L, onHand, meanDemand, sdDemand, x, carriedAt,
        [&](Real y) { return carriedAt(meanDemand, sdDemand, y); },
        [&](Real m, Real s, Real y) { return carriedAt(m, s, y).tail; });
}

}  // namespace quendar::no_stockout
