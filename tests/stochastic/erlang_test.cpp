#include "stochastic/erlang.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <vector>

#include "common/exact_math.h"
#include "common/fp_faults.h"
#include "stochastic/erlang_shared_sums.h"
#include "ulps.h"

namespace quendar {
namespace {

TEST(PartialExpSum, SumsTheSeries) {
    EXPECT_EQ(PartialExpSum(-1, 3), 0);
    EXPECT_EQ(PartialExpSum(0, 3), 1);
    EXPECT_EQ(PartialExpSum(2, 1), 2.5L);
    // 61 terms, each sum rounded once: within a few units of e^2 correctly rounded.
    EXPECT_LE(fixtures::UlpDistance(PartialExpSum(60, 2), Exp(2)), 8u);
}

TEST(ErlangFunctions, OnePhaseIsTheExponential) {
    for (Real x : {0.0L, 0.5L, 30.0L}) {
        const Real r = 0.04L;
        const Real e = Exp(-r * x);
        EXPECT_EQ(ErlangTail(1, x, r), e);
        // (1 / r) e against e / r; loss2's three terms cancel to 2 e / r^2, losing a few bits.
        EXPECT_LE(fixtures::UlpDistance(ErlangLoss1(1, x, r), e / r), 2u) << static_cast<double>(x);
        EXPECT_LE(fixtures::UlpDistance(ErlangLoss2(1, x, r), 2 * e / (r * r)), 16u)
            << static_cast<double>(x);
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
    EXPECT_LE(fixtures::UlpDistance(tail, Exp(-2) * 5), 4u);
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
// every partial sum, and the size of the first of the three terms of loss2, which nearly cancel:
// {loss1, loss2, tail, loss2's first term}.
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
    mpfr_mul(result, a, e, MPFR_RNDN);
    const long double loss2Term = mpfr_get_ld(result, MPFR_RNDN);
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
    out.push_back(loss2Term);
    mpfr_clears(z, term, sum, s[0], s[1], s[2], s[3], e, a, b, result, rr, xx, kk, (mpfr_ptr)0);
    return out;
}

// Many phases and a point far beyond the mean: the partial sums as written overflow the extended
// range (a coefficient of variation of 1 % gives 10 000 phases), while the functions themselves
// are small numbers. They come out finite, without a fault, close to the exact values, and the
// same bit for bit from the functions one by one and from the shared sums.
//
// Close: the tail and loss1 within 2^17 units in the last place of the 80-bit type (k roundings
// of the partial sums and the rounding of the exponent -z + c 8192 ln 2 of the scaled exponential
// add up to 9e4 at 250 000 phases); loss2 is the sum of three terms that nearly cancel, so within
// 2^17 units of the first of them. The exact bits are those this implementation gives, whose Ln
// and Exp are correctly rounded and so the same on every processor: any change to the scaled path,
// such as ln 2 written as a double-precision constant (which moves the tail by 2e6 to 1e8 units),
// shows in them.
TEST(ErlangFunctions, BeyondTheRangeOfTheWrittenSums) {
    constexpr unsigned __int128 kUlps = 1 << 17;
    struct Case {
        std::int32_t k;
        Real x, r;
        Real bits[3];  // loss1, loss2, tail
    };
    const Case cases[] = {
        {10000,
         120,
         100,
         {0x9.6ab96b41fe29bf3p-268L, 0x8.f8234c65f8cd335p-271L, 0x9.dcdd472b1afa9c1p-264L}},
        {10000,
         150,
         100,
         {0x8.b012d038b5adc9cp-1379L, 0x8.5421e79befb6766p-1383L, 0x9.0f0e5b83ff44246p-1374L}},
        {10001, 400, 100, {0, 0, 0}},
        {250000,
         105,
         2500,
         {0xd.a8ddf7ea0815552p-453L, 0xe.9db1430b842c326p-459L, 0xc.bee8c95cb0f178cp-446L}},
    };
    for (const Case& c : cases) {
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
            EXPECT_TRUE(fixtures::SameBits(got[i], c.bits[i]))
                << i << ": " << got[i] << " where this implementation gave " << c.bits[i];
        }
        EXPECT_LE(fixtures::UlpDistance(loss1, exact[0]), kUlps) << c.k;
        EXPECT_LE(fixtures::UlpDistance(tail, exact[2]), kUlps) << c.k;
        EXPECT_LE(std::fabs(loss2 - exact[1]), std::ldexp(exact[3], 17 - 63)) << c.k;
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
