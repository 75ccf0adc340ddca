#include "stochastic/lattice_demand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "model/inputs.h"
#include "stochastic/demand.h"

namespace quendar {
namespace {

// The draws of a distribution against its probabilities: a chi-square statistic over the counts
// up to `cells` (the rest in one cell), and the draws' mean and variance.
struct Fit {
    double chiSquare;
    int degrees;
    double mean;
    double variance;
};

template <class Probability>
Fit Draws(const DemandModel& model, int draws, int cells, Probability probability) {
    DemandStreams streams = SeededDemandStreams(6);
    std::vector<double> counts(static_cast<std::size_t>(cells) + 1, 0);
    double sum = 0, squares = 0;
    for (int i = 0; i < draws; ++i) {
        const double d = static_cast<double>(DrawDemand(model, streams));
        EXPECT_EQ(d, std::floor(d));
        sum += d;
        squares += d * d;
        counts[static_cast<std::size_t>(std::min<double>(d, cells))] += 1;
    }
    double chi = 0, rest = 1;
    for (int k = 0; k <= cells; ++k) {
        const double p = k < cells ? probability(k) : rest;
        rest -= k < cells ? p : 0;
        const double expected = draws * p;
        chi += (counts[static_cast<std::size_t>(k)] - expected) *
               (counts[static_cast<std::size_t>(k)] - expected) / expected;
    }
    const double mean = sum / draws;
    return {chi, cells, mean, squares / draws - mean * mean};
}

// 400 000 draws each, the first counts in cells of their own: a count drawn one too high or too
// low (an inverse transform off by one, u < P(D <= k) for u <= P(D <= k) apart) moves the
// statistic far beyond the 0.1 % point of chi-square with 16 degrees of freedom, 39.3.
TEST(CountDemand, DrawsFollowTheDistribution) {
    const struct {
        const char* name;
        DemandModel model;
        double mean, variance;
        double (*probability)(int);
    } cases[] = {
        {"Poisson 5",
         {MakePoissonDemand(5)},
         5,
         5,
         [](int k) { return std::exp(-5.0 + k * std::log(5.0) - std::lgamma(k + 1.0)); }},
        {"geometric 5 (negative binomial, s(D)^2 = 30)",
         {MakeNegativeBinomialDemand(5, std::sqrt(30.0L))},
         5,
         30,
         [](int k) { return std::pow(5.0 / 6, k) / 6; }},
        {"negative binomial 2, s(D) 2",
         {MakeNegativeBinomialDemand(2, 2)},
         2,
         4,
         // r = 2, p = 1/2: (k + 1) 2^-(k + 2)
         [](int k) { return (k + 1) * std::pow(0.5, k + 2); }},
    };
    for (const auto& c : cases) {
        const Fit fit = Draws(c.model, 400000, 16, c.probability);
        EXPECT_LT(fit.chiSquare, 39.3) << c.name;
        EXPECT_NEAR(fit.mean, c.mean, 4 * std::sqrt(c.variance / 400000)) << c.name;
        EXPECT_NEAR(fit.variance / c.variance, 1, 0.03) << c.name;
        EXPECT_EQ(MeanDemand(c.model), c.mean) << c.name;
    }
}

TEST(CountDemand, TablesHoldTheProbabilities) {
    const CountDemand poisson = MakePoissonDemand(5);
    const DemandLattice& table = *poisson.lattice;
    for (int k = 0; k < 20; ++k) {
        const double exact = std::exp(-5.0 + k * std::log(5.0) - std::lgamma(k + 1.0));
        EXPECT_NEAR(static_cast<double>(table.pmf[static_cast<std::size_t>(k)]) / exact, 1, 1e-12);
    }
    EXPECT_NEAR(static_cast<double>(table.cdf.back()), 1, 1e-18);
    EXPECT_LT(table.pmf.back(), kNegligibleProbability);
    const CountDemand geometric = MakeNegativeBinomialDemand(5, std::sqrt(30.0L));
    EXPECT_NEAR(static_cast<double>(geometric.size), 1, 1e-15);
    EXPECT_NEAR(static_cast<double>(geometric.probability), 1.0 / 6, 1e-15);
}

// Every draw takes one uniform of the choice stream and none of the phase stream, whatever it
// gives: the replications' streams rest on that.
TEST(LatticeDemand, EachDrawTakesOneUniform) {
    auto observations = std::make_shared<const Observations>(MakeObservations({0, 2.5, 7, 7}));
    const DemandModel models[] = {{MakePoissonDemand(3)},
                                  {MakeNegativeBinomialDemand(3, 4)},
                                  {MakeObservedDemand(observations)}};
    for (const DemandModel& model : models) {
        EXPECT_EQ(MostUniformsPerDraw(model), (UniformsPerDraw{1, 0}));
        DemandStreams streams = SeededDemandStreams(6);
        const DemandStreams start = streams;
        for (int i = 0; i < 1000; ++i) DrawDemand(model, streams);
        EXPECT_EQ(streams.phaseStream, start.phaseStream);
        EXPECT_EQ(streams.choiceStream.state, AdvanceStream(start.choiceStream.state, 1000));
    }
}

// Each observation is drawn with its frequency: the state x of the stream picks observation
// floor(x n / m), so each of n observations takes m / n of the generator's states.
TEST(ObservedDemand, DrawsEachObservationWithItsFrequency) {
    auto observations = std::make_shared<const Observations>(MakeObservations({4, 1, 1, 10.5, 0}));
    const DemandModel model{MakeObservedDemand(observations)};
    DemandStreams streams = SeededDemandStreams(6);
    std::map<Real, int> counts;
    const int draws = 200000;
    for (int i = 0; i < draws; ++i) ++counts[DrawDemand(model, streams)];
    ASSERT_EQ(counts.size(), 4u);
    for (const auto& [value, share] :
         std::map<Real, double>{{0, 0.2}, {1, 0.4}, {4, 0.2}, {10.5, 0.2}})
        EXPECT_NEAR(counts[value] / static_cast<double>(draws), share, 0.004) << value;
    EXPECT_EQ(MeanDemand(model), 3.3L);
    // Whole observations keep their lattice exact; others go onto a grid, rounded up.
    EXPECT_FALSE(LatticeOf(model)->exact);
    const DemandModel whole{
        MakeObservedDemand(std::make_shared<const Observations>(MakeObservations({3, 0, 3})))};
    EXPECT_TRUE(LatticeOf(whole)->exact);
    EXPECT_EQ(LatticeOf(whole)->pmf, (std::vector<Real>{1.0L / 3, 0, 0, 2.0L / 3}));
}

TEST(DemandModel, MadeFromTheInputsOfEachKind) {
    ModelInputs inputs;
    inputs.meanDemand = 4;
    inputs.sdDemand = 3;
    for (const DemandKindInfo& info : kDemandKinds) {
        inputs.demand = {info.kind, nullptr, {}};
        if (info.kind == DemandKind::Empirical) {
            inputs.demand.observations =
                std::make_shared<const Observations>(MakeObservations({2, 6}));
        }
        ModelInputs completed = inputs;
        CompleteDemandInputs(completed);
        const DemandModel model = MakeDemandModel(completed);
        EXPECT_EQ(KindOf(model), info.kind) << info.name;
        EXPECT_EQ(MeanDemand(model), 4) << info.name;
        EXPECT_EQ(SdDemand(model), info.kind == DemandKind::Poisson     ? 2
                                   : info.kind == DemandKind::Empirical ? 2
                                                                        : 3)
            << info.name;
        EXPECT_EQ(LatticeOf(model) == nullptr, info.kind == DemandKind::TwoMoment) << info.name;
    }
}

}  // namespace
}  // namespace quendar
