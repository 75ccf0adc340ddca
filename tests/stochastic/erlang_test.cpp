#include "stochastic/erlang.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "common/exact_math.h"
#include "stochastic/no_stockout.h"
#include "stochastic/no_stockout_evaluator.h"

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

TEST(NoStockoutProbability, MatchesTheKnownValues) {
    std::vector<Real> pipeline = {0, 100, 0};
    EXPECT_NEAR(static_cast<double>(NoStockoutProbability(pipeline, 2, 100, 100, 100, 150)),
                0.86411, 5e-6);
    EXPECT_NEAR(static_cast<double>(NoStockoutProbability(pipeline, 1, 100, 100, 100, 150)),
                0.83583, 5e-6);
}

TEST(NoStockoutProbability, DoesNotReadEntryL) {
    std::vector<Real> a = {0, 40, 70, 1e6};
    std::vector<Real> b = {0, 40, 70, -5};
    EXPECT_EQ(NoStockoutProbability(a, 3, 80, 100, 60, 120),
              NoStockoutProbability(b, 3, 80, 100, 60, 120));
}

TEST(NoStockoutProbability, GrowsWithTheOrder) {
    std::vector<Real> pipeline = {0, 100, 100, 100};
    for (Real sd : {30.0L, 100.0L, 200.0L}) {
        Real previous = -1;
        for (Real x = 0; x <= 600; x += 50) {
            const Real f = NoStockoutProbability(pipeline, 4, 100, 100, sd, x);
            EXPECT_GT(f, previous) << static_cast<double>(sd) << ' ' << static_cast<double>(x);
            EXPECT_LT(f, 1);
            previous = f;
        }
    }
}

// Deterministic demand: the carried quantities are point masses, so F is 0 until the order covers
// the demand of its arrival period and 1 from there on.
TEST(NoStockoutProbability, DeterministicDemandIsAStep) {
    std::vector<Real> pipeline = {0, 0};
    EXPECT_EQ(NoStockoutProbability(pipeline, 1, 100, 100, 0, 99.5L), 0);
    EXPECT_EQ(NoStockoutProbability(pipeline, 1, 100, 100, 0, 100), 1);
    EXPECT_EQ(NoStockoutProbability(pipeline, 1, 250, 100, 0, 0), 1);  // stock covers both periods
}

// A tail of exactly 0 (an order far beyond any demand) gives 1 instead of 0 / 0.
TEST(NoStockoutProbability, UnderflowingTailGivesOne) {
    std::vector<Real> pipeline = {0, 100, 100};
    EXPECT_EQ(NoStockoutProbability(pipeline, 2, 100, 100, 100, 1e7L), 1);
}

}  // namespace
}  // namespace quendar

namespace quendar {
namespace {

// The shared evaluation must give the bits of the separate evaluations, for hyperexponential,
// exponential and Erlang-mixture fits, lead times from 1 to 12 and orders from 0 far into the tail.
TEST(NoStockoutProbability, EqualsTheSeparateEvaluationBitForBit) {
    RandomStream stream{12345};
    const auto uniform = [&] { return DrawUniform(stream); };
    int compared = 0;
    for (Real sd : {0.0L, 5.0L, 20.0L, 50.0L, 99.9L, 100.0L, 100.1L, 170.0L, 400.0L}) {
        for (int trial = 0; trial < 400; ++trial) {
            const std::int32_t L = 1 + static_cast<std::int32_t>(uniform() * 12);
            std::vector<Real> pipeline(static_cast<std::size_t>(L) + 1);
            for (Real& entry : pipeline) entry = uniform() < 0.3L ? 0 : uniform() * 250;
            const Real onHand = uniform() < 0.2L ? 0 : uniform() * 400;
            const Real x = uniform() < 0.1L ? 0 : uniform() * uniform() * 1500;
            const Real fast = NoStockoutProbability(pipeline, L, onHand, 100, sd, x);
            const Real literal = NoStockoutProbabilityLiteral(pipeline, L, onHand, 100, sd, x);
            ASSERT_EQ(fast, literal) << "sd " << static_cast<double>(sd) << " L " << L;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 3600);
}

}  // namespace
}  // namespace quendar

namespace quendar {
namespace {

// The evaluator made once per lead time and demand gives NoStockoutProbability's bits, in full and
// as the value alone; its double-precision estimate lies close to it short of the far tails.
TEST(NoStockoutEvaluator, EqualsNoStockoutProbabilityBitForBit) {
    RandomStream stream{4242};
    const auto uniform = [&] { return DrawUniform(stream); };
    int compared = 0;
    for (Real sd : {0.0L, 7.0L, 33.0L, 70.7L, 100.0L, 140.0L}) {
        for (std::int32_t L : {1, 2, 4, 9}) {
            const NoStockoutEvaluator evaluate(L, 100, sd);
            for (int trial = 0; trial < 150; ++trial) {
                std::vector<Real> pipeline(static_cast<std::size_t>(L) + 1);
                for (Real& entry : pipeline) entry = uniform() < 0.3L ? 0 : uniform() * 250;
                const Real onHand = uniform() < 0.2L ? 0 : uniform() * 400;
                const Real x = uniform() < 0.1L ? 0 : uniform() * uniform() * 800;
                const Real expected = NoStockoutProbability(pipeline, L, onHand, 100, sd, x);
                ASSERT_EQ(evaluate(pipeline, onHand, x), expected) << static_cast<double>(sd);
                ASSERT_EQ(evaluate.Value(pipeline, onHand, x), expected) << static_cast<double>(sd);
                // Deep in the tails the double range gives out; the estimate may be NaN there.
                if (expected < 0.999999L) {
                    EXPECT_NEAR(evaluate.Estimate(pipeline, onHand, x),
                                static_cast<double>(expected), 1e-9);
                }
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 3600);
}

}  // namespace
}  // namespace quendar
