#pragma once

#include <cstdint>

#include "common/real.h"
#include "stochastic/two_moment_demand.h"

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

}  // namespace quendar
