#include "stochastic/erlang.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <vector>

#include "common/exact_math.h"
#include "common/fp_faults.h"
#include "stochastic/erlang_shared_sums.h"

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

// The three functions of Erlang(k, r) beyond x in 320-bit arithmetic, whose exponent range holds
// every partial sum: {loss1, loss2, tail}.
std::vector<long double> ReferenceErlang(std::int32_t k, Real x, Real r) {
    mpfr_t z, term, sum, s[4], e, a, b, result;
    mpfr_inits2(320, z, term, sum, s[0], s[1], s[2], s[3], e, a, b, result, (mpfr_ptr)0);
    mpfr_set_ld(z, r, MPFR_RNDN);
    mpfr_mul_d(z, z, 1, MPFR_RNDN);
    mpfr_set_ld(a, x, MPFR_RNDN);
    mpfr_mul(z, z, a, MPFR_RNDN);  // r x exactly
    mpfr_set_ui(term, 1, MPFR_RNDN);
    mpfr_set_ui(sum, 0, MPFR_RNDN);
    for (std::int64_t j = 0; j <= static_cast<std::int64_t>(k) + 1; ++j) {
        mpfr_add(sum, sum, term, MPFR_RNDN);
        const std::int64_t index = j - (static_cast<std::int64_t>(k) - 2);
        if (index >= 0) mpfr_set(s[index], sum, MPFR_RNDN);
        mpfr_mul(term, term, z, MPFR_RNDN);
        mpfr_div_ui(term, term, static_cast<unsigned long>(j + 1), MPFR_RNDN);
    }
    mpfr_neg(e, z, MPFR_RNDN);
    mpfr_exp(e, e, MPFR_RNDN);
    mpfr_t rr, xx, kk;
    mpfr_inits2(320, rr, xx, kk, (mpfr_ptr)0);
    mpfr_set_ld(rr, r, MPFR_RNDN);
    mpfr_set_ld(xx, x, MPFR_RNDN);
    mpfr_set_si(kk, k, MPFR_RNDN);
    std::vector<long double> out;
    // loss1 = (k / r S(k - 1) - x S(k - 2)) e
    mpfr_div(a, kk, rr, MPFR_RNDN);
    mpfr_mul(a, a, s[1], MPFR_RNDN);
    mpfr_mul(b, xx, s[0], MPFR_RNDN);
    mpfr_sub(result, a, b, MPFR_RNDN);
    mpfr_mul(result, result, e, MPFR_RNDN);
    out.push_back(mpfr_get_ld(result, MPFR_RNDN));
    // loss2 = (k (k + 1) / r^2 S(k + 1) - 2 x k / r S(k) + x^2 S(k - 1)) e
    mpfr_add_ui(a, kk, 1, MPFR_RNDN);
    mpfr_mul(a, a, kk, MPFR_RNDN);
    mpfr_div(a, a, rr, MPFR_RNDN);
    mpfr_div(a, a, rr, MPFR_RNDN);
    mpfr_mul(a, a, s[3], MPFR_RNDN);
    mpfr_mul(b, xx, kk, MPFR_RNDN);
    mpfr_mul_ui(b, b, 2, MPFR_RNDN);
    mpfr_div(b, b, rr, MPFR_RNDN);
    mpfr_mul(b, b, s[2], MPFR_RNDN);
    mpfr_sub(result, a, b, MPFR_RNDN);
    mpfr_mul(a, xx, xx, MPFR_RNDN);
    mpfr_mul(a, a, s[1], MPFR_RNDN);
    mpfr_add(result, result, a, MPFR_RNDN);
    mpfr_mul(result, result, e, MPFR_RNDN);
    out.push_back(mpfr_get_ld(result, MPFR_RNDN));
    mpfr_mul(result, s[1], e, MPFR_RNDN);
    out.push_back(mpfr_get_ld(result, MPFR_RNDN));
    mpfr_clears(z, term, sum, s[0], s[1], s[2], s[3], e, a, b, result, rr, xx, kk, (mpfr_ptr)0);
    return out;
}

// Many phases and a point far beyond the mean: the partial sums as written overflow the extended
// range (a coefficient of variation of 1 % gives 10 000 phases), while the functions themselves
// are small numbers. They come out finite, without a fault, close to the exact values, and the
// same bit for bit from the functions one by one and from the shared sums.
TEST(ErlangFunctions, BeyondTheRangeOfTheWrittenSums) {
    struct Case {
        std::int32_t k;
        Real x, r;
    };
    for (const Case c : {Case{10000, 120, 100}, Case{10000, 150, 100}, Case{10001, 400, 100},
                         Case{250000, 105, 2500}}) {
        ClearFloatingPointFaults();
        const Real loss1 = ErlangLoss1(c.k, c.x, c.r);
        const Real loss2 = ErlangLoss2(c.k, c.x, c.r);
        const Real tail = ErlangTail(c.k, c.x, c.r);
        EXPECT_EQ(FloatingPointFault(), std::nullopt) << c.k << " " << static_cast<double>(c.x);
        const std::vector<long double> exact = ReferenceErlang(c.k, c.x, c.r);
        const Real got[] = {loss1, loss2, tail};
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(std::isfinite(got[i]));
            EXPECT_GE(got[i], 0);
            EXPECT_LE(std::fabs(got[i] - exact[i]), 1e-9L * exact[i] + 1e-4900L)
                << i << ": " << got[i] << " against " << exact[i];
        }
        // One mixture whose branches share the rate, one where they do not.
        const DemandFit shared{0.25L, c.r, c.r, c.k, c.k + 1};
        const DemandFit apart{0.25L, c.r, c.r * 1.01L, c.k, c.k + 1};
        for (const DemandFit& fit : {shared, apart}) {
            const ErlangMoments<Real> moments = MixtureMoments(fit, c.x);
            EXPECT_EQ(moments.loss1, MixedErlangLoss1(fit, c.x));
            EXPECT_EQ(moments.loss2, MixedErlangLoss2(fit, c.x));
            EXPECT_EQ(moments.tail, MixedErlangTail(fit, c.x));
            EXPECT_EQ(MixtureTail(fit, c.x), MixedErlangTail(fit, c.x));
        }
        EXPECT_EQ(FloatingPointFault(), std::nullopt);
    }
}

// Where the written sums fit the range, the functions keep their bits; a fault raised before
// stays raised.
TEST(ErlangFunctions, WrittenSumsKeepTheirBitsAndEarlierFaults) {
    const Real z = 10000;
    EXPECT_EQ(ErlangTail(10000, 100, 100), PartialExpSum(9999, z) * Exp(-z));
    ClearFloatingPointFaults();
    std::feraiseexcept(FE_OVERFLOW);
    ErlangTail(10000, 150, 100);
    EXPECT_EQ(FloatingPointFault(), "Floating point overflow");
}

}  // namespace
}  // namespace quendar
