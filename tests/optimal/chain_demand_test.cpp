#include "optimal/chain_demand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "stochastic/lattice_demand.h"
#include "stochastic/two_moment_demand.h"

namespace quendar {
namespace {

DemandModel Observed(std::vector<Real> values) {
    return {MakeObservedDemand(std::make_shared<const Observations>(MakeObservations(values)))};
}

// E[(D - k step)^+] of a chain demand, summed directly.
Real Loss(const ChainDemand& d, std::int64_t k) {
    Real sum = 0;
    for (std::int64_t j = k + 1; j < d.Size(); ++j)
        sum = sum + static_cast<Real>(j - k) * d.Pmf(j) * d.step;
    return sum;
}

TEST(ChainDemand, CountsAndObservationsKeepTheirOwnLattice) {
    const auto poisson = LatticeChainDemand({MakePoissonDemand(5)});
    ASSERT_TRUE(poisson);
    EXPECT_EQ(poisson->step, 1);
    EXPECT_TRUE(poisson->exact);
    EXPECT_NEAR(static_cast<double>(poisson->mean), 5, 1e-15);
    EXPECT_NEAR(static_cast<double>(poisson->Pmf(3)), std::exp(-5.0) * 125 / 6, 1e-15);

    struct Case {
        std::vector<Real> values;
        Real step;  // 0: none
    };
    const Case cases[] = {
        {{2, 4, 6, 10, 4}, 2},      // whole numbers: their greatest common divisor
        {{0, 3, 9}, 3},             // a zero among them
        {{0.5L, 1.25L, 2}, 0.25L},  // decimals
        {{12.5L, 7.25L, 3}, 0.25L},
        {{0.1234567L, 1}, 0},  // seven decimals: no lattice of their own
    };
    for (const Case& c : cases) {
        const auto lattice = LatticeChainDemand(Observed(c.values));
        if (c.step == 0) {
            EXPECT_FALSE(lattice);
            continue;
        }
        ASSERT_TRUE(lattice);
        EXPECT_EQ(lattice->step, c.step);
        Real mean = 0;
        for (const Real v : c.values) mean = mean + v;
        mean = mean / static_cast<Real>(c.values.size());
        EXPECT_NEAR(static_cast<double>(lattice->mean * lattice->step), static_cast<double>(mean),
                    1e-15);
    }
    EXPECT_FALSE(LatticeChainDemand({MakeTwoMomentDemand(100, 100)}));
}

// The loss functions of the fit in closed form: the exponential's mu e^(-x / mu), the
// hyperexponential's sum of its branches' e^(-rate x) / rate; the Erlang mixture's by Simpson's
// rule on P(D > t).
TEST(TwoMomentLoss, EqualsTheLossFunctionOfTheFit) {
    const TwoMomentDemand exponential = MakeTwoMomentDemand(100, 100);
    const TwoMomentDemand hyper = MakeTwoMomentDemand(100, 200);
    const TwoMomentDemand erlangs = MakeTwoMomentDemand(100, 45);
    const DemandFit& f = hyper.fit;
    const DemandFit& e = erlangs.fit;
    const auto survival = [&](long double t) {
        // P(Erlang(n, rate) > t).
        const auto erlang = [&](int n) {
            long double term = std::exp(-e.rate1 * t), sum = 0;
            for (int j = 0; j < n; ++j) {
                sum += term;
                term *= e.rate1 * t / (j + 1);
            }
            return sum;
        };
        return e.mixProb * erlang(e.phasesA) + (1 - e.mixProb) * erlang(e.phasesB);
    };
    for (const Real x : {0.0L, 10.0L, 100.0L, 350.0L, 1000.0L}) {
        EXPECT_NEAR(static_cast<double>(TwoMomentLoss(exponential, x) / (100 * std::exp(-x / 100))),
                    1, 1e-15)
            << x;
        const Real branches = f.mixProb * std::exp(-f.rate1 * x) / f.rate1 +
                              (1 - f.mixProb) * std::exp(-f.rate2 * x) / f.rate2;
        EXPECT_NEAR(static_cast<double>(TwoMomentLoss(hyper, x) / branches), 1, 1e-15) << x;
        const int n = 20000;
        const long double h = 3000.0L / n;
        long double simpson = survival(x) + survival(x + 3000);
        for (int i = 1; i < n; ++i) simpson += (i % 2 ? 4 : 2) * survival(x + i * h);
        simpson *= h / 3;
        EXPECT_NEAR(static_cast<double>(TwoMomentLoss(erlangs, x)), static_cast<double>(simpson),
                    1e-9 * 100)
            << x;
    }
}

// The grid keeps the mean and, at every grid point, the loss function of the demand.
TEST(DiscretizedDemand, KeepsTheMeanAndTheLossAtTheGridPoints) {
    for (const Real sd : {0.0L, 45.0L, 100.0L, 200.0L}) {
        const DemandModel model{MakeTwoMomentDemand(100, sd)};
        const TwoMomentDemand& fit = std::get<TwoMomentDemand>(model.form);
        for (const Real step : {25.0L, 7.0L}) {
            SCOPED_TRACE(testing::Message() << "s(D) " << static_cast<double>(sd) << ", step "
                                            << static_cast<double>(step));
            const ChainDemand d = DiscretizedDemand(model, step);
            EXPECT_FALSE(d.exact);
            EXPECT_NEAR(static_cast<double>(d.mean * step), 100, 1e-12);
            for (std::int64_t k = 0; k < 40; ++k)
                EXPECT_NEAR(static_cast<double>(Loss(d, k)),
                            static_cast<double>(TwoMomentLoss(fit, static_cast<Real>(k) * step)),
                            1e-12)
                    << k;
        }
    }
    const ChainDemand observed = DiscretizedDemand(Observed({0.3L, 2.9L, 4.15L}), 0.5L);
    EXPECT_NEAR(static_cast<double>(observed.mean * 0.5L), (0.3 + 2.9 + 4.15) / 3, 1e-15);
}

TEST(DemandOverPeriods, IsTheConvolutionOfThePeriods) {
    // Poisson(2) over three periods is Poisson(6).
    const auto d = LatticeChainDemand({MakePoissonDemand(2)});
    const std::vector<Real> over = DemandOverPeriods(*d, 3);
    Real term = std::exp(-6.0L);
    for (std::size_t k = 0; k < 30; ++k) {
        EXPECT_NEAR(static_cast<double>(over[k] / term), 1, 1e-12) << k;
        term = term * 6 / static_cast<Real>(k + 1);
    }
}

}  // namespace
}  // namespace quendar
