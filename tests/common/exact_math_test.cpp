#include "common/exact_math.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/fp_faults.h"
#include "stochastic/random_stream.h"

namespace quendar {
namespace {

using exact_math_detail::Approximation;
using exact_math_detail::kExpRelativeError;
using exact_math_detail::kLnRelativeError;

constexpr Real kInf = std::numeric_limits<Real>::infinity();
constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();

// The reference: MPFR's log and exp, correctly rounded to nearest at 64 bits, the exp with the
// exponent range of the extended format and rounded once to its subnormal grid.
Real ReferenceLn(Real x) {
    mpfr_t a;
    mpfr_init2(a, 64);
    mpfr_set_ld(a, x, MPFR_RNDN);
    mpfr_log(a, a, MPFR_RNDN);
    const Real y = mpfr_get_ld(a, MPFR_RNDN);
    mpfr_clear(a);
    return y;
}

Real ReferenceExp(Real x) {
    const mpfr_exp_t emin = mpfr_get_emin();
    const mpfr_exp_t emax = mpfr_get_emax();
    mpfr_set_emin(-16444);
    mpfr_set_emax(16384);
    mpfr_t a, y;
    mpfr_init2(a, 64);
    mpfr_init2(y, 64);
    mpfr_set_ld(a, x, MPFR_RNDN);
    mpfr_subnormalize(y, mpfr_exp(y, a, MPFR_RNDN), MPFR_RNDN);
    const Real result = mpfr_get_ld(y, MPFR_RNDN);
    mpfr_clears(a, y, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    return result;
}

// Equal to the last bit, the sign of zero included; any NaN equals any NaN.
bool SameBits(Real a, Real b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, 10) == 0;
}

std::string Text(Real x) {
    char text[64];
    std::snprintf(text, sizeof text, "%La (%.21Lg)", x, x);
    return text;
}

// The value and the faults (invalid, division by zero, overflow) raised by one call.
struct Outcome {
    Real value;
    int faults;
};

Outcome Call(Real (*f)(Real), Real x) {
    std::feclearexcept(FE_ALL_EXCEPT);
    const Real y = f(x);
    return {y, std::fetestexcept(kFloatingPointFaults)};
}

// ---- Arguments ----

using Draw = Real (*)(std::mt19937_64&);

// A value with a random 64-bit significand in [1, 2).
Real Significand(std::mt19937_64& g) {
    return std::ldexp(static_cast<Real>(g() | (std::uint64_t{1} << 63)), -63);
}
int Between(std::mt19937_64& g, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(g);
}
Real Sign(std::mt19937_64& g) { return (g() & 1) != 0 ? 1 : -1; }

// The demand draw's uniforms: state / m for a state of the generator, as DrawUniform makes them.
Real ModelUniform(std::mt19937_64& g) {
    const auto state = std::uniform_int_distribution<std::int64_t>(1, kModulus - 1)(g);
    return static_cast<Real>(state) / static_cast<Real>(kModulus);
}
Real InsideZeroOne(std::mt19937_64& g) { return std::ldexp(Significand(g), -Between(g, 1, 80)); }
// Any positive finite value, subnormals included: random significand bits and biased exponent.
Real AnyPositive(std::mt19937_64& g) {
    const int biased = Between(g, 0, 32766);
    const std::uint64_t bits = biased == 0 ? g() >> 1 : g() | (std::uint64_t{1} << 63);
    return std::ldexp(static_cast<Real>(bits), biased == 0 ? -16445 : biased - 16383 - 63);
}
Real NearOne(std::mt19937_64& g) {
    return 1 + Sign(g) * std::ldexp(Significand(g), -Between(g, 1, 70));
}

Real ExpWide(std::mt19937_64& g) {
    return -12000 + 24000 * std::ldexp(static_cast<Real>(g()), -64);
}
Real NearZero(std::mt19937_64& g) {
    return Sign(g) * std::ldexp(Significand(g), -Between(g, 0, 80));
}
// Around ln of the largest finite value (11356.52...), of the smallest normal (-11355.14...), and
// of the smallest subnormal and half of it (-11355.14... - 63 ln 2 and one ln 2 further).
Real Around(Real center, std::mt19937_64& g) {
    return center + Sign(g) * std::ldexp(Significand(g), -Between(g, -6, 50));
}
Real NearOverflow(std::mt19937_64& g) { return Around(11356.5234062941439495L, g); }
Real NearSmallestNormal(std::mt19937_64& g) { return Around(-11355.1371119330240589L, g); }
Real NearSmallestSubnormal(std::mt19937_64& g) { return Around(-11398.8053843083006134L, g); }
Real BelowNormalRange(std::mt19937_64& g) {
    return -11400 + 50 * std::ldexp(static_cast<Real>(g()), -64);
}

struct ArgumentSet {
    const char* name;
    Draw draw;
};

const ArgumentSet kLnSets[] = {{"uniforms k / 67099547", ModelUniform},
                               {"(0, 1)", InsideZeroOne},
                               {"positive finite", AnyPositive},
                               {"near 1", NearOne}};

const ArgumentSet kExpSets[] = {{"-12000 .. 12000", ExpWide},
                                {"near 0", NearZero},
                                {"near the overflow threshold", NearOverflow},
                                {"near the smallest normal result", NearSmallestNormal},
                                {"near the smallest subnormal result", NearSmallestSubnormal},
                                {"-11400 .. -11350", BelowNormalRange}};

// Every argument gives the reference's bits; faults: an overflow exactly when the reference
// overflows, never an invalid operation or a division by zero.
void ExpectCorrectlyRounded(const char* function, Real (*f)(Real), Real (*reference)(Real),
                            const ArgumentSet& set, int count, std::uint64_t seed) {
    std::mt19937_64 g(seed);
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const Real x = set.draw(g);
        const Outcome got = Call(f, x);
        const Real expected = reference(x);
        const int expectedFaults = expected == kInf ? FE_OVERFLOW : 0;
        if (!SameBits(got.value, expected) || got.faults != expectedFaults) {
            if (++failures <= 5) {
                ADD_FAILURE() << function << " on " << set.name << ": x = " << Text(x) << " gives "
                              << Text(got.value) << " with faults " << got.faults
                              << ", correctly rounded " << Text(expected);
            }
        }
    }
    EXPECT_EQ(failures, 0) << function << " on " << set.name << ", " << count << " arguments";
}

void ExpectEveryFunctionCorrectlyRounded(int count) {
    std::uint64_t seed = 1;
    for (const ArgumentSet& set : kLnSets) {
        ExpectCorrectlyRounded("Ln", Ln, ReferenceLn, set, count, seed++);
    }
    for (const ArgumentSet& set : kExpSets) {
        ExpectCorrectlyRounded("Exp", Exp, ReferenceExp, set, count, seed++);
    }
}

// 50000 arguments per set: 200000 for Ln, 300000 for Exp.
TEST(ExactMath, RandomArgumentsAreCorrectlyRounded) { ExpectEveryFunctionCorrectlyRounded(50000); }

// 2 million per set, 8 million for Ln and 12 million for Exp; a minute. One of the long tests
// (`ctest -L long`).
TEST(ExactMath, DISABLED_MillionsOfArgumentsAreCorrectlyRounded) {
    ExpectEveryFunctionCorrectlyRounded(2000000);
}

// Arguments whose results lie next to a rounding boundary or a range limit.
TEST(ExactMath, HardArgumentsAreCorrectlyRounded) {
    std::vector<Real> ln, exp;
    // 1 +- 2^-j: ln(1 + d) = d - d^2/2 + ... is next to a midpoint for small d, as is
    // exp(d) = 1 + d + d^2/2 + ...
    for (int j = 1; j <= 80; ++j) {
        for (const Real c : {1.0L, 3.0L, 5.0L, 0x1.fffffffep0L}) {
            const Real d = std::ldexp(c, -j);
            for (const Real s : {d, -d}) {
                if (1 + s > 0) ln.push_back(1 + s);
                exp.push_back(s);
            }
        }
    }
    // Every power of two: ln 2^k = k ln 2.
    for (int k = -16445; k <= 16383; ++k) ln.push_back(std::ldexp(1.0L, k));
    ln.push_back(std::numeric_limits<Real>::max());
    ln.push_back(std::numeric_limits<Real>::denorm_min());
    ln.push_back(std::nextafter(1.0L, 0.0L));
    ln.push_back(std::nextafter(1.0L, 2.0L));
    // The 64 extended values on each side of each limit: the largest finite result, the smallest
    // normal one, the smallest subnormal one and half of it; and the integers from -11400 to
    // 11357.
    for (Real center : {11356.5234062941439495L, -11355.1371119330240589L, -11398.8053843083006134L,
                        -11399.4985314888605587L}) {
        Real up = center, down = center;
        for (int i = 0; i < 64; ++i) {
            exp.push_back(up = std::nextafter(up, kInf));
            exp.push_back(down = std::nextafter(down, -kInf));
        }
    }
    for (int k = -11400; k <= 11357; ++k) exp.push_back(k);
    for (const Real x : ln) {
        const Outcome got = Call(Ln, x);
        EXPECT_TRUE(SameBits(got.value, ReferenceLn(x))) << "Ln " << Text(x);
        EXPECT_EQ(got.faults, 0) << "Ln " << Text(x);
    }
    for (const Real x : exp) {
        const Outcome got = Call(Exp, x);
        const Real expected = ReferenceExp(x);
        EXPECT_TRUE(SameBits(got.value, expected)) << "Exp " << Text(x);
        EXPECT_EQ(got.faults, expected == kInf ? FE_OVERFLOW : 0) << "Exp " << Text(x);
    }
}

// Edge arguments, and values known from <math.h>'s 36-digit constants (rounded to the extended
// format by the compiler): Ln 2 = M_LN2l, Ln 10 = M_LN10l, Exp 1 = M_El.
TEST(ExactMath, EdgeArgumentsAndKnownValues) {
    const Real max = std::numeric_limits<Real>::max();
    const struct {
        const char* name;
        Real (*f)(Real);
        Real x;
        Real expected;
        int faults;
    } cases[] = {
        {"Ln", Ln, 1, 0, 0},
        {"Ln", Ln, 2, M_LN2l, 0},
        {"Ln", Ln, 10, M_LN10l, 0},
        {"Ln", Ln, 0.0L, -kInf, FE_DIVBYZERO},
        {"Ln", Ln, -0.0L, -kInf, FE_DIVBYZERO},
        {"Ln", Ln, -1, kNaN, FE_INVALID},
        {"Ln", Ln, -std::numeric_limits<Real>::denorm_min(), kNaN, FE_INVALID},
        {"Ln", Ln, -kInf, kNaN, FE_INVALID},
        {"Ln", Ln, kInf, kInf, 0},
        {"Ln", Ln, kNaN, kNaN, 0},
        {"Exp", Exp, 0.0L, 1, 0},
        {"Exp", Exp, -0.0L, 1, 0},
        {"Exp", Exp, 1, M_El, 0},
        {"Exp", Exp, -kInf, 0, 0},
        {"Exp", Exp, kInf, kInf, 0},
        {"Exp", Exp, kNaN, kNaN, 0},
        {"Exp", Exp, 11357, kInf, FE_OVERFLOW},
        {"Exp", Exp, max, kInf, FE_OVERFLOW},
        {"Exp", Exp, -12000, 0, 0},
        {"Exp", Exp, -max, 0, 0},
    };
    for (const auto& c : cases) {
        const Outcome got = Call(c.f, c.x);
        EXPECT_TRUE(SameBits(got.value, c.expected))
            << c.name << " " << Text(c.x) << " gives " << Text(got.value);
        EXPECT_EQ(got.faults, c.faults) << c.name << " " << Text(c.x);
    }
}

// The error of the fast evaluation against 256-bit MPFR over an argument set: every argument
// within the evaluation's bound, on which the rounding test relies; the largest error relative to
// hi is returned.
Real LargestRelativeError(bool ln, const ArgumentSet& set, int count, std::uint64_t seed) {
    std::mt19937_64 g(seed);
    mpfr_t exact, part;
    mpfr_init2(exact, 256);
    mpfr_init2(part, 64);
    Real largest = 0;
    int beyondBound = 0;
    for (int i = 0; i < count; ++i) {
        const Real x = set.draw(g);
        if (ln ? !(x > 0) : !(std::fabs(x) >= 0x1p-66L && std::fabs(x) <= 11400)) continue;
        const Approximation a =
            ln ? exact_math_detail::LnApproximation(x) : exact_math_detail::ExpApproximation(x);
        mpfr_set_ld(part, x, MPFR_RNDN);
        if (ln) {
            mpfr_log(exact, part, MPFR_RNDN);
        } else {
            mpfr_exp(exact, part, MPFR_RNDN);
        }
        mpfr_mul_2si(exact, exact, -a.scale, MPFR_RNDN);
        mpfr_set_ld(part, a.hi, MPFR_RNDN);
        mpfr_sub(exact, exact, part, MPFR_RNDN);
        mpfr_set_ld(part, a.lo, MPFR_RNDN);
        mpfr_sub(exact, exact, part, MPFR_RNDN);
        const Real error = std::fabs(mpfr_get_ld(exact, MPFR_RNDN));
        if (!(error <= a.bound) && ++beyondBound <= 5) {
            ADD_FAILURE() << set.name << ": x = " << Text(x) << ", error " << Text(error)
                          << " beyond the bound " << Text(a.bound);
        }
        if (a.hi != 0) largest = std::max(largest, error / std::fabs(a.hi));
    }
    mpfr_clears(exact, part, static_cast<mpfr_ptr>(nullptr));
    return largest;
}

// Next to 1, where the bound of Ln is reached: r = x - 1 up to 2^-8.
Real NextToOne(std::mt19937_64& g) {
    return 1 + std::ldexp(static_cast<Real>(g() >> 1), -63 - 9) * 3 - 0x1p-9L;
}

TEST(ExactMath, FastEvaluationStaysWithinItsErrorBound) {
    std::vector<ArgumentSet> lnSets(std::begin(kLnSets), std::end(kLnSets));
    lnSets.push_back({"[1 - 2^-9, 1 + 2^-8)", NextToOne});
    const std::vector<ArgumentSet> expSets(std::begin(kExpSets), std::end(kExpSets));
    const struct {
        const char* name;
        bool ln;
        const std::vector<ArgumentSet>& sets;
        Real relativeError;
    } functions[] = {{"Ln", true, lnSets, kLnRelativeError},
                     {"Exp", false, expSets, kExpRelativeError}};
    std::uint64_t seed = 100;
    for (const auto& f : functions) {
        Real largest = 0;
        for (const ArgumentSet& set : f.sets) {
            largest = std::max(largest, LargestRelativeError(f.ln, set, 20000, seed++));
        }
        std::printf("%s: largest relative error 2^%.2f, bound 2^%.0f\n", f.name,
                    static_cast<double>(std::log2(largest)),
                    static_cast<double>(std::log2(f.relativeError)));
        EXPECT_LT(largest, f.relativeError) << f.name;
    }
}

// Arguments whose rounding the fast evaluation cannot decide go to the exact one, which leaves
// the caller's exception flags as they were: 1 - 2^-63 (ln is -2^-63 - 2^-127 - 2^-189/3 - ...,
// just beyond the midpoint of -2^-63 and -2^-63 - 2^-126) and 2^-64 (exp is 1 + 2^-64 + 2^-129 +
// ..., just above a midpoint).
TEST(ExactMath, ExactEvaluationKeepsTheCallersFlags) {
    const struct {
        const char* name;
        Real (*f)(Real);
        Approximation (*fast)(Real);
        Real x;
        Real expected;
    } cases[] = {
        {"Ln", Ln, exact_math_detail::LnApproximation, 1 - 0x1p-63L, -(0x1p-63L + 0x1p-126L)},
        {"Exp", Exp, exact_math_detail::ExpApproximation, 0x1p-64L, 1 + 0x1p-63L},
    };
    for (const auto& c : cases) {
        const Approximation a = c.fast(c.x);
        EXPECT_NE(a.hi + (a.lo + a.bound), a.hi + (a.lo - a.bound)) << c.name << ": decided";
        EXPECT_TRUE(SameBits(Call(c.f, c.x).value, c.expected)) << c.name;
        EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT & ~FE_INEXACT), 0) << c.name;
        for (const int flag : {FE_INVALID, FE_DIVBYZERO, FE_OVERFLOW, FE_UNDERFLOW}) {
            std::feclearexcept(FE_ALL_EXCEPT);
            std::feraiseexcept(flag);
            EXPECT_TRUE(SameBits(c.f(c.x), c.expected)) << c.name;
            EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT & ~FE_INEXACT), flag) << c.name;
        }
    }
}

}  // namespace
}  // namespace quendar
