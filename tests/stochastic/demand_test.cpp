#include "stochastic/demand.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <utility>

#include "common/exact_math.h"
#include "demand_models.h"
#include "model/validation.h"

namespace quendar {
namespace {

TEST(FitTwoMoments, MatchesTheWorkedValues) {
    for (FitForm form : {FitForm::Demand, FitForm::Inner}) {
        DemandFit erlang;
        FitTwoMoments(100, 0.3L, form, erlang);
        EXPECT_EQ(erlang.phasesA, 3);
        EXPECT_EQ(erlang.phasesB, 4);
        EXPECT_NEAR(static_cast<double>(erlang.mixProb), (1.2 - std::sqrt(0.4)) / 1.3, 1e-15);
        EXPECT_NEAR(static_cast<double>(erlang.rate1), 0.0356343, 1e-7);
        EXPECT_EQ(erlang.rate1, erlang.rate2);

        DemandFit hyper;
        FitTwoMoments(100, 2, form, hyper);
        EXPECT_EQ(hyper.phasesA, 1);
        EXPECT_EQ(hyper.phasesB, 1);
        EXPECT_NEAR(static_cast<double>(hyper.rate1), 0.0341421, 1e-7);
        EXPECT_NEAR(static_cast<double>(hyper.rate2), 0.0058579, 1e-7);
        EXPECT_NEAR(static_cast<double>(hyper.mixProb), 0.5, 1e-12);
    }
}

// a = 1/k is the Erlang(k) distribution itself: every draw takes the first branch.
TEST(FitTwoMoments, GivesPureErlangAtOneOverK) {
    const struct {
        Real a;
        std::int32_t k;
    } cases[] = {{1, 1}, {0.5L, 2}, {0.25L, 4}};
    for (auto c : cases) {
        DemandFit fit;
        FitTwoMoments(100, c.a, FitForm::Demand, fit);
        EXPECT_EQ(fit.phasesA, c.k);
        EXPECT_EQ(fit.mixProb, 1) << static_cast<double>(c.a);
        EXPECT_EQ(fit.rate1, static_cast<Real>(c.k) / 100);
    }
}

TEST(FitTwoMoments, IsContinuousAroundTheBranchBoundaries) {
    DemandFit below, above, justAboveOne;
    FitTwoMoments(100, 0.5L - 1e-9L, FitForm::Demand, below);  // just below 1/2: k = 2
    FitTwoMoments(100, 0.5L + 1e-9L, FitForm::Demand, above);  // just above 1/2: k = 1
    FitTwoMoments(100, 1 + 1e-9L, FitForm::Demand, justAboveOne);
    EXPECT_EQ(below.phasesA, 2);
    EXPECT_NEAR(static_cast<double>(below.mixProb), 1, 1e-3);
    EXPECT_EQ(above.phasesA, 1);
    EXPECT_NEAR(static_cast<double>(above.mixProb), 0, 1e-3);
    EXPECT_NEAR(static_cast<double>(justAboveOne.mixProb), 0, 1e-3);
    EXPECT_NEAR(static_cast<double>(justAboveOne.rate2), 0.01, 1e-6);
}

TEST(FitTwoMoments, DemandFormKeepsTheFitForZeroVariance) {
    DemandFit fit{0.25L, 3, 4, 5, 6};
    const DemandFit before = fit;
    FitTwoMoments(100, 0, FitForm::Demand, fit);
    EXPECT_EQ(fit, before);
}

// The two radicands are equal in exact arithmetic; with small a the demand form's (k + 1)^2 exceeds
// 32 bits and must still be exact.
TEST(FitTwoMoments, FormsAgreeForSmallVariance) {
    for (Real a : {0.3L, 0.01L, 1e-5L, 3e-7L}) {
        DemandFit demand, inner;
        FitTwoMoments(100, a, FitForm::Demand, demand);
        FitTwoMoments(100, a, FitForm::Inner, inner);
        EXPECT_EQ(demand.phasesA, inner.phasesA);
        EXPECT_GE(demand.mixProb, 0);
        EXPECT_LE(demand.mixProb, 1);
        EXPECT_NEAR(static_cast<double>(demand.mixProb), static_cast<double>(inner.mixProb), 1e-6)
            << static_cast<double>(a);
    }
}

TEST(DrawDemand, ReturnsTheMeanWithoutDrawingForZeroVariance) {
    const DemandModel model = fixtures::TwoMomentModel(100, 0);
    DemandStreams streams = SeededDemandStreams(6);
    const DemandStreams before = streams;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(DrawDemand(model, streams), 100);
    EXPECT_EQ(streams, before);
}

TEST(DrawDemand, TakesOneChoiceAndOnePhaseNumberPerPhase) {
    const DemandModel model =
        fixtures::TwoMomentModel(100, 100 * std::sqrt(0.3L));  // k = 3 or 4 phases
    DemandStreams streams = SeededDemandStreams(6);
    RandomStream choice = streams.choiceStream;
    RandomStream phase = streams.phaseStream;
    for (int i = 0; i < 100; ++i) {
        const Real u = DrawUniform(choice);
        const int n = u < fixtures::FitOf(model).mixProb ? fixtures::FitOf(model).phasesA
                                                         : fixtures::FitOf(model).phasesB;
        Real expected = 0;
        for (int j = 0; j < n; ++j)
            expected = expected - Ln(DrawUniform(phase)) / fixtures::FitOf(model).rate1;
        ASSERT_EQ(DrawDemand(model, streams), expected);
        ASSERT_EQ(streams.phaseStream, phase);
    }
}

TEST(DrawDemand, ReproducesMeanAndSquaredCoefficientOfVariation) {
    for (Real a : {0.3L, 1.0L, 2.0L, 4.0L}) {
        const DemandModel model = fixtures::TwoMomentModel(100, 100 * std::sqrt(a));
        DemandStreams streams = SeededDemandStreams(6);
        Real sum = 0, sumSq = 0;
        const int n = 400000;
        for (int i = 0; i < n; ++i) AddMoments(sum, sumSq, DrawDemand(model, streams));
        const Real mean = sum / n;
        const Real cv2 = (sumSq / n - mean * mean) / (mean * mean);
        // Tolerances of several standard errors of the estimators at this sample size.
        EXPECT_NEAR(static_cast<double>(mean), 100, 1.0) << static_cast<double>(a);
        EXPECT_NEAR(static_cast<double>(cv2 / a), 1, 0.06) << static_cast<double>(a);
    }
}

// The mean and standard deviation of the demand as drawn: the branch is chosen by a uniform
// state / m of the generator, so its probability is a whole number of states out of m - 1; the
// phases are exponential. {mean, s(D)}.
std::pair<Real, Real> DrawnMoments(const DemandFit& fit) {
    const Real m = kModulus;
    std::int64_t states = static_cast<std::int64_t>(std::floor(fit.mixProb * m)) - 2;
    if (states < 0) states = 0;
    while (states + 1 < kModulus && static_cast<Real>(states + 1) / m < fit.mixProb) ++states;
    const Real p = static_cast<Real>(states) / (m - 1);
    const auto moments = [](std::int32_t k, Real r) {
        return std::pair<Real, Real>{k / r, k * (k + 1.0L) / (r * r)};
    };
    const auto [mean1, second1] = moments(fit.phasesA, fit.rate1);
    const auto [mean2, second2] = moments(fit.phasesB, fit.rate2);
    const Real mean = p * mean1 + (1 - p) * mean2;
    return {mean, std::sqrt(p * second1 + (1 - p) * second2 - mean * mean)};
}

// Up to the largest coefficient of variation the validation accepts, the demand as drawn keeps
// the entered mean and standard deviation within 0.1 %; far beyond it, the branch of large
// demands is never drawn and the demand is the other branch alone, of mean E[D] / 4.
TEST(DrawDemand, KeepsTheMomentsUpToTheLargestCoefficientOfVariation) {
    for (Real cv = 1; cv <= kMaxDemandCv; cv += 0.25L) {
        const DemandModel model = fixtures::TwoMomentModel(100, 100 * cv);
        const auto [mean, sd] = DrawnMoments(fixtures::FitOf(model));
        ASSERT_LT(std::fabs(mean / 100 - 1), 1e-3L) << static_cast<double>(cv);
        ASSERT_LT(std::fabs(sd / (100 * cv) - 1), 1e-3L) << static_cast<double>(cv);
    }
    const auto [mean, sd] = DrawnMoments(fixtures::FitOf(fixtures::TwoMomentModel(100, 1e6L)));
    EXPECT_NEAR(static_cast<double>(mean), 25, 1e-6);
}

TEST(DrawDemand, ExponentialAtOneTakesTheFirstBranch) {
    const DemandModel model = fixtures::TwoMomentModel(100, 100);
    EXPECT_EQ(fixtures::FitOf(model).mixProb, 1);
    EXPECT_EQ(fixtures::FitOf(model).phasesA, 1);
    EXPECT_EQ(fixtures::FitOf(model).rate1, 0.01L);
}

TEST(AddMoments, AddsTheValueAndItsSquare) {
    Real sum = 1, sumSq = 2;
    AddMoments(sum, sumSq, 3);
    EXPECT_EQ(sum, 4);
    EXPECT_EQ(sumSq, 11);
}

}  // namespace
}  // namespace quendar

namespace quendar {
namespace {

// A carried quantity whose phase count no 32-bit integer holds, or a NaN from a failed computation,
// is an invalid operation: the fault flag is raised and the fit stays NaN with a single phase.
TEST(FitTwoMoments, PhaseCountBeyond32BitsIsAnInvalidOperation) {
    for (Real a : {std::numeric_limits<Real>::quiet_NaN(), 1e-12L}) {
        std::feclearexcept(FE_ALL_EXCEPT);
        DemandFit fit;
        FitTwoMoments(100, a, FitForm::Inner, fit);
        EXPECT_TRUE(std::fetestexcept(FE_INVALID));
        EXPECT_EQ(fit.phasesA, 1);
        EXPECT_TRUE(std::isnan(fit.rate1));
    }
}

}  // namespace
}  // namespace quendar
