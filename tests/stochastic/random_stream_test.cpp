/*
 * Checks a multiplicative generator whose draws replace the state x by 8192 x mod 67099547 and
 * return the new state divided by that modulus. The seed table supplies starting states, and seeds
 * 3 and 4 of the six-seed table start the streams drawn here. Single draws are pinned to known
 * states first, then the same step in extended precision and the jump over many draws are held to
 * the integer recurrence.
 */
#include "stochastic/random_stream.h"

#include <gtest/gtest.h>

namespace quendar {
namespace {

TEST(FillSeedTable, GivesTheKnownSeeds) {
    const std::int64_t expected[] = {41357879, 11320893, 6528269, 47478000, 46802881, 59224073};
    const SeedTable six = FillSeedTable(6);
    ASSERT_EQ(six.seeds.size(), 6u);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(six[i], expected[i - 1]) << i;

    // A longer table must begin with the same six seeds, so a seed does not depend on the count
    // asked for.
    const SeedTable eighteen = FillSeedTable(18);
    ASSERT_EQ(eighteen.seeds.size(), 18u);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(eighteen[i], expected[i - 1]);
    // seed i = 44366385 * 36855^i mod m
    std::int64_t s = 44366385;
    for (int i = 1; i <= 18; ++i) {
        // Multiplying before comparing makes 44366385 the term before seed 1: 44366385 * 36855 mod
        // 67099547 = 41357879.
        s = MultiplyModulo(s, 36855);
        EXPECT_EQ(eighteen[i], s) << i;
    }
}

TEST(FillSeedTable, AlwaysComputesSeedOne) {
    for (int count : {1, 0, -3}) {
        const SeedTable table = FillSeedTable(count);
        ASSERT_EQ(table.seeds.size(), 1u);
        EXPECT_EQ(table[1], 41357879);
    }
}

TEST(DrawUniform, TakesTheKnownStates) {
    RandomStream fromSeed3{6528269};
    RandomStream fromSeed4{47478000};
    const std::int64_t states3[] = {1240689, 31692691, 18377329};
    const std::int64_t states4[] = {30801588, 32312176, 60732424};
    for (int i = 0; i < 3; ++i) {
        // The state advances before the division, so the seed itself is not returned: 6528269 *
        // 8192 - 797 * 67099547 = 1240689.
        const Real u = DrawUniform(fromSeed3);
        EXPECT_EQ(fromSeed3.state, states3[i]);
        EXPECT_EQ(u, static_cast<Real>(states3[i]) / static_cast<Real>(kModulus));
        DrawUniform(fromSeed4);
        EXPECT_EQ(fromSeed4.state, states4[i]);
    }
}

TEST(DrawUniform, ReseedingRepeatsTheSequenceExactly) {
    RandomStream a{6528269};
    RandomStream b{6528269};
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(DrawUniform(a), DrawUniform(b));
    RandomStream c{6528269};
    EXPECT_EQ(DrawUniform(c), 1240689.0L / 67099547.0L);
}

// The three extended-precision steps by 32, 32 and 8 equal one 64-bit step by 8192 for every
// state of the generator.
TEST(DrawUniform, ExtendedStepsEqualTheIntegerStepForEveryState) {
    std::int64_t mismatches = 0;
    // Zero is left out because multiplication would keep it at zero.
    for (std::int64_t x = 1; x < kModulus; ++x) {
        Real r = static_cast<Real>(x);
        r = MultiplyModuloExtended(r, 32);
        r = MultiplyModuloExtended(r, 32);
        r = MultiplyModuloExtended(r, 8);
        if (r != static_cast<Real>(MultiplyModulo(x, 8192))) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace quendar

namespace quendar {
namespace {

TEST(AdvanceStream, EqualsAsManyDraws) {
    RandomStream stream{6528269};
    for (std::int64_t n = 0; n <= 3000; ++n) {
        // Comparing before drawing covers n = 0, where the state must come back unchanged.
        ASSERT_EQ(AdvanceStream(6528269, n), stream.state) << n;
        DrawUniform(stream);
    }
    RandomStream far{1};
    for (int i = 0; i < 1000000; ++i) DrawUniform(far);
    EXPECT_EQ(AdvanceStream(1, 1000000), far.state);
    EXPECT_EQ(AdvanceStream(1, kModulus - 1), 1);  // the full period
}

}  // namespace
}  // namespace quendar
