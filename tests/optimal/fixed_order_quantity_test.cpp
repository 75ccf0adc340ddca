#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "optimal/fixed_order_quantity_cost.h"
#include "stochastic/lattice_demand.h"
#include "stochastic/two_moment_demand.h"

namespace quendar {
namespace {

DemandModel Observed(std::vector<Real> values) {
    return {MakeObservedDemand(std::make_shared<const Observations>(MakeObservations(values)))};
}

// E[e] of e' = (e + Q - D)^+ for a whole Q on the demand's lattice of step 1, from the chain held
// below `ceiling` and run from 0 until its distribution settles.
Real StockLeftByChain(const ChainDemand& demand, std::int64_t q, std::int64_t ceiling) {
    std::vector<Real> pi(static_cast<std::size_t>(ceiling) + 1, 0), next(pi.size());
    pi[0] = 1;
    for (int sweep = 0; sweep < 200000; ++sweep) {
        std::fill(next.begin(), next.end(), 0);
        for (std::int64_t e = 0; e <= ceiling; ++e) {
            const Real p = pi[static_cast<std::size_t>(e)];
            if (p == 0) continue;
            for (std::int64_t d = 0; d < demand.Size(); ++d) {
                const std::int64_t to = std::min(std::max<std::int64_t>(e + q - d, 0), ceiling);
                next[static_cast<std::size_t>(to)] += p * demand.Pmf(d);
            }
        }
        Real change = 0;
        for (std::size_t i = 0; i < pi.size(); ++i) change += std::fabs(next[i] - pi[i]);
        pi.swap(next);
        if (change < 1e-17L) break;
    }
    Real mean = 0;
    for (std::size_t e = 0; e < pi.size(); ++e) mean += static_cast<Real>(e) * pi[e];
    return mean;
}

TEST(FixedOrderQuantityCost, EqualsTheStationaryChainOnALattice) {
    struct Case {
        DemandModel model;
        std::int64_t q;
    };
    const Case cases[] = {
        {{MakePoissonDemand(5)}, 4},
        {{MakePoissonDemand(5)}, 2},
        {{MakeNegativeBinomialDemand(5, std::sqrt(30.0L))}, 3},
        {Observed({0, 1, 1, 4, 7, 2, 3}), 2},
    };
    for (const Case& c : cases) {
        const auto lattice = LatticeChainDemand(c.model);
        ASSERT_TRUE(lattice);
        const Real q = static_cast<Real>(c.q);
        const FixedOrderQuantityCost result =
            EvaluateFixedOrderQuantity(c.model, &*lattice, q, 1, 9);
        ASSERT_TRUE(result.costs) << result.failure;
        const Real chain = StockLeftByChain(*lattice, c.q, 600);
        EXPECT_NEAR(static_cast<double>(result.inventory / chain), 1, 1e-12) << c.q;
        EXPECT_NEAR(static_cast<double>(*result.costs),
                    static_cast<double>(result.inventory + 9 * (MeanDemand(c.model) - q)), 1e-12);
    }
}

// Exponential demand is the M/D/1 queue's arrivals: e is its wait, Q^2 / (2 (E[D] - Q)).
TEST(FixedOrderQuantityCost, EqualsTheWaitOfTheQueueForExponentialDemand) {
    const DemandModel exponential{MakeTwoMomentDemand(100, 100)};
    for (const Real q : {20.0L, 50.0L, 83.5L, 95.0L}) {
        const FixedOrderQuantityCost result =
            EvaluateFixedOrderQuantity(exponential, nullptr, q, 1, 19);
        ASSERT_TRUE(result.costs) << result.failure;
        EXPECT_NEAR(static_cast<double>(result.inventory / (q * q / (2 * (100 - q)))), 1, 1e-12)
            << static_cast<double>(q);
    }
}

// The Erlang mixture and the hyperexponential against the recursion run on their draws.
TEST(FixedOrderQuantityCost, AgreesWithTheRecursionOnDraws) {
    for (const Real sd : {45.0L, 200.0L}) {
        const TwoMomentDemand demand = MakeTwoMomentDemand(100, sd);
        const DemandFit& f = demand.fit;
        const Real q = 80;
        const FixedOrderQuantityCost result =
            EvaluateFixedOrderQuantity({demand}, nullptr, q, 1, 19);
        ASSERT_TRUE(result.costs) << result.failure;
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> uniform(0, 1);
        std::exponential_distribution<double> one(1);
        const int batches = 40, length = 100000;
        double e = 0, mean = 0, squares = 0;
        std::vector<double> means;
        for (int b = -1; b < batches; ++b) {
            double sum = 0;
            for (int t = 0; t < length; ++t) {
                const bool first = uniform(random) < static_cast<double>(f.mixProb);
                const int phases = first ? f.phasesA : f.phasesB;
                const double rate = static_cast<double>(first ? f.rate1 : f.rate2);
                double d = 0;
                for (int i = 0; i < phases; ++i) d += one(random) / rate;
                e = std::max(e + static_cast<double>(q) - d, 0.0);
                sum += e;
            }
            if (b >= 0) means.push_back(sum / length);
        }
        for (const double m : means) mean += m / batches;
        for (const double m : means) squares += (m - mean) * (m - mean);
        const double se = std::sqrt(squares / (batches - 1) / batches);
        EXPECT_NEAR(static_cast<double>(result.inventory), mean, 4 * se)
            << "s(D) " << static_cast<double>(sd);
    }
}

TEST(FixedOrderQuantityCost, RefusesAnOrderThatDoesNotFallShortOfTheMean) {
    const DemandModel poisson{MakePoissonDemand(5)};
    for (const Real q : {5.0L, 6.0L}) {
        const FixedOrderQuantityCost result = EvaluateFixedOrderQuantity(poisson, nullptr, q, 1, 9);
        EXPECT_FALSE(result.costs);
        EXPECT_EQ(result.failure, "Q is not below E[D]: the stock grows without bound");
    }
    // Demand of exactly 5 a period: ordering 5 keeps the stock at 0.
    const FixedOrderQuantityCost exact =
        EvaluateFixedOrderQuantity(Observed({5, 5}), nullptr, 5, 1, 9);
    ASSERT_TRUE(exact.costs);
    EXPECT_EQ(*exact.costs, 0);
}

}  // namespace
}  // namespace quendar
