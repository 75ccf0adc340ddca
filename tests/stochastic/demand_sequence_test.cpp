#include "stochastic/demand_sequence.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "common/fp_faults.h"
#include "demand_models.h"

namespace quendar {
namespace {

bool SameBits(Real a, Real b) { return std::memcmp(&a, &b, 10) == 0; }

bool SameFit(const DemandFit& a, const DemandFit& b) {
    return SameBits(a.mixProb, b.mixProb) && SameBits(a.rate1, b.rate1) &&
           SameBits(a.rate2, b.rate2) && a.phasesA == b.phasesA && a.phasesB == b.phasesB;
}

// The sequence holds what as many calls of DrawDemand give, and the streams they leave, for
// deterministic, Erlang-mixture, exponential and hyperexponential demand; with 400 phases per
// draw the logarithms are shared out between two threads.
TEST(DrawDemandSequence, EqualsTheDrawsOneByOne) {
    const struct {
        Real sd;
        std::size_t count;
    } table[] = {{0, 300}, {5, 6000}, {10, 3000}, {70.7L, 3000}, {100, 3000}, {400, 3000}};
    for (const auto& row : table) {
        const DemandModel model = fixtures::TwoMomentModel(100, row.sd);
        for (int threads : {1, 2}) {
            const DemandSequence sequence =
                DrawDemandSequence(model, SeededDemandStreams(6), row.count, threads);
            ASSERT_EQ(sequence.demands.size(), row.count);
            DemandStreams streams = SeededDemandStreams(6);
            EXPECT_EQ(StreamsAfterDraws(sequence, 0), streams);
            for (std::size_t n = 1; n <= row.count; ++n) {
                const Real demand = DrawDemand(model, streams);
                ASSERT_TRUE(SameBits(sequence.demands[n - 1], demand))
                    << "s(D) " << static_cast<double>(row.sd) << ", draw " << n;
                if (n % 997 == 0 || n == row.count) {
                    ASSERT_EQ(StreamsAfterDraws(sequence, n), streams) << n;
                }
            }
        }
    }
}

// The quick truncation gives the fit of FitTwoMoments bit for bit, with the same fault flags, on
// both sides of every boundary 1 / k of the phase count and at the ends of the range.
TEST(FitTwoMomentsQuickly, EqualsTheFitAsWritten) {
    // 2^-31 asks for 2^31 phases, the first count no 32-bit integer holds.
    std::vector<Real> values = {0,
                                1,
                                1e-9L,
                                0x1p-31L,
                                1 / 2147483646.0L,
                                1e-12L,
                                0.5L,
                                2,
                                1e300L,
                                -0.25L,
                                std::numeric_limits<Real>::infinity(),
                                std::numeric_limits<Real>::quiet_NaN()};
    for (std::int64_t k = 1; k <= 200000; k = k < 40 ? k + 1 : k * 3 / 2) {
        Real below = 1 / static_cast<Real>(k);
        Real above = below;
        for (int step = 0; step < 3; ++step) {
            values.push_back(below);
            values.push_back(above);
            below = std::nextafter(below, Real{0});
            above = std::nextafter(above, Real{1});
        }
    }
    RandomStream stream{777};
    for (int i = 0; i < 20000; ++i) {
        const Real u = DrawUniform(stream);
        values.push_back(u * u * u);
    }
    int compared = 0;
    for (FitForm form : {FitForm::Demand, FitForm::Inner}) {
        for (Real a : values) {
            DemandFit asWritten{1, 2, 3, 4, 5};
            DemandFit quick = asWritten;
            std::feclearexcept(FE_ALL_EXCEPT);
            FitTwoMoments(100, a, form, asWritten);
            const int flagsAsWritten = std::fetestexcept(kFloatingPointFaults);
            std::feclearexcept(FE_ALL_EXCEPT);
            FitTwoMomentsQuickly(100, a, form, quick);
            const int flagsQuick = std::fetestexcept(kFloatingPointFaults);
            ASSERT_TRUE(SameFit(asWritten, quick)) << static_cast<double>(a);
            ASSERT_EQ(flagsAsWritten, flagsQuick) << static_cast<double>(a);
            ++compared;
        }
    }
    EXPECT_GT(compared, 40000);
}

}  // namespace
}  // namespace quendar
