#include "stochastic/erlang.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/exact_math.h"

namespace quendar {
namespace {

TEST(PartialExpSum, SumsTheSeries) {
    EXPECT_EQ(PartialExpSum(-1, 3), 0);
    EXPECT_EQ(PartialExpSum(0, 3), 1);
    EXPECT_EQ(PartialExpSum(2, 1), 2.5L);
    EXPECT_NEAR(static_cast<double>(PartialExpSum(60, 2)), std::exp(2.0), 1e-15);
}

TEST(ErlangFunctions, OnePhaseIsTheExponential) {
    for (Real x : {0.0L, 0.5L, 30.0L}) {
        const Real r = 0.04L;
        const Real e = Exp(-r * x);
        EXPECT_EQ(ErlangTail(1, x, r), e);
        EXPECT_NEAR(static_cast<double>(ErlangLoss1(1, x, r)), static_cast<double>(e / r), 1e-12);
        EXPECT_NEAR(static_cast<double>(ErlangLoss2(1, x, r)), static_cast<double>(2 * e / (r * r)),
                    1e-9);
    }
}

TEST(ErlangFunctions, AtZeroGiveOneAndTheMoments) {
    for (std::int32_t k : {1, 2, 7}) {
        const Real r = 0.25L;
        EXPECT_EQ(ErlangTail(k, 0, r), 1);
        EXPECT_EQ(ErlangLoss1(k, 0, r), k / r);
        EXPECT_EQ(ErlangLoss2(k, 0, r), static_cast<Real>(k) * (k + 1) / r / r);
    }
    EXPECT_EQ(ErlangTail(0, 1, 1), 0);
}

TEST(ErlangFunctions, AgreeWithTheErlangDistribution) {
    // Erlang(3, 0.5) at x = 4: P(X > 4) = e^-2 (1 + 2 + 2).
    const Real tail = ErlangTail(3, 4, 0.5L);
    EXPECT_NEAR(static_cast<double>(tail), std::exp(-2.0) * 5, 1e-15);
    // E[(X - x)+] and E[((X - x)+)^2] by numeric integration of the tail.
    const Real loss1 = ErlangLoss1(3, 4, 0.5L);
    const Real loss2 = ErlangLoss2(3, 4, 0.5L);
    long double integral1 = 0, integral2 = 0;
    const long double dt = 1e-3L;
    for (long double t = 4 + dt / 2; t < 200; t += dt) {
        const long double tailAt = ErlangTail(3, t, 0.5L);
        integral1 += tailAt * dt;
        integral2 += 2 * (t - 4) * tailAt * dt;
    }
    EXPECT_NEAR(static_cast<double>(loss1), static_cast<double>(integral1), 1e-6);
    EXPECT_NEAR(static_cast<double>(loss2), static_cast<double>(integral2), 1e-4);
}

}  // namespace
}  // namespace quendar
