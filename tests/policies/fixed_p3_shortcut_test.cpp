#include "policies/fixed_p3_shortcut.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "common/fp_faults.h"
#include "demand_models.h"
#include "policies/order_rules.h"
#include "stochastic/demand.h"
#include "stochastic/no_stockout.h"

namespace quendar {
namespace {

struct Comparison {
    std::int64_t orders = 0;
    std::int64_t shortcutOrders = 0;  // orders of rules that use the shortcut
    std::int64_t evaluations = 0;     // exact evaluations of F those rules made
    std::vector<std::string> mismatches;
};

// One order by the rule and by FixedP3Order, with the fault flags each raised.
Real CompareOrder(FixedP3OrderRule& rule, const std::vector<Real>& pipeline, std::int32_t L,
                  Real target, Real onHand, Real sd, Comparison& result) {
    std::feclearexcept(FE_ALL_EXCEPT);
    const Real expected = FixedP3Order(pipeline, L, target, onHand, 100, sd);
    const int expectedFlags = std::fetestexcept(kFloatingPointFaults);
    std::feclearexcept(FE_ALL_EXCEPT);
    const Real order = rule.Order(pipeline, onHand);
    const int flags = std::fetestexcept(kFloatingPointFaults);
    ++result.orders;
    if (rule.UsesShortcut()) ++result.shortcutOrders;
    if (std::memcmp(&order, &expected, 10) != 0 || flags != expectedFlags) {
        result.mismatches.push_back("s(D) " + std::to_string(static_cast<double>(sd)) + " L " +
                                    std::to_string(L) + " P3 " +
                                    std::to_string(static_cast<double>(target)) + " stock " +
                                    std::to_string(static_cast<double>(onHand)));
    }
    return expected;
}

// A run of the fixed-P3 policy on demands drawn from the usual seeds, every order compared.
void CompareAlongRun(Real sd, std::int32_t L, Real target, int periods, Comparison& result) {
    const DemandModel model = fixtures::TwoMomentModel(100, sd);
    DemandStreams streams = SeededDemandStreams(6);
    std::vector<Real> pipeline(static_cast<std::size_t>(L) + 1, 100);
    Real onHand = 100;
    FixedP3OrderRule rule(L, target, 100, sd);
    for (int t = 0; t < periods; ++t) {
        onHand = onHand + pipeline[1];
        for (std::int32_t j = 1; j <= L - 1; ++j) pipeline[j] = pipeline[j + 1];
        const Real order = CompareOrder(rule, pipeline, L, target, onHand, sd, result);
        pipeline[static_cast<std::size_t>(L)] = order > 0 ? order : 0;
        onHand = onHand - DrawDemand(model, streams);
        if (onHand < 0) onHand = 0;
    }
    if (rule.UsesShortcut()) result.evaluations += rule.Evaluations();
}

// States drawn at random, each order asked of one rule in turn, which learns from states that
// have nothing to do with each other.
void CompareRandomStates(Real sd, std::int32_t L, Real target, int states, std::int64_t seed,
                         Comparison& result) {
    RandomStream stream{seed};
    const auto uniform = [&] { return DrawUniform(stream); };
    FixedP3OrderRule rule(L, target, 100, sd);
    std::vector<Real> pipeline(static_cast<std::size_t>(L) + 1, 0);
    for (int i = 0; i < states; ++i) {
        const Real scale = uniform() * 3;
        for (std::int32_t j = 1; j <= L - 1; ++j) {
            pipeline[static_cast<std::size_t>(j)] = uniform() < 0.25L ? 0 : uniform() * 100 * scale;
        }
        const Real onHand = uniform() < 0.25L ? 0 : uniform() * uniform() * 600;
        CompareOrder(rule, pipeline, L, target, onHand, sd, result);
    }
}

std::string Listed(const Comparison& result) {
    std::string text;
    for (std::size_t i = 0; i < result.mismatches.size() && i < 5; ++i) {
        text += result.mismatches[i] + "\n";
    }
    return text;
}

// Along runs of the policy the rule gives the orders of the search as written, with its fault
// flags, for Erlang-mixture and exponential demand (the shortcut), hyperexponential and
// deterministic demand and targets of 0.98 and more (every step evaluated). The shortcut makes
// about two exact evaluations of F per order where the search as written makes some twenty, more
// in the first orders of a run, before its guesses have learnt.
TEST(FixedP3OrderRule, EqualsTheSearchAsWrittenAlongRuns) {
    Comparison result;
    for (Real sd : {10.0L, 30.0L, 70.7L, 100.0L}) {
        for (std::int32_t L : {1, 2, 4, 8}) {
            for (Real target : {0.6L, 0.91L, 0.96L}) CompareAlongRun(sd, L, target, 300, result);
        }
    }
    for (Real sd : {0.0L, 150.0L, 400.0L}) CompareAlongRun(sd, 3, 0.9L, 200, result);
    for (Real target : {0.98L, 0.985L, 0.995L}) CompareAlongRun(40, 4, target, 200, result);
    EXPECT_TRUE(result.mismatches.empty())
        << result.mismatches.size() << " of " << result.orders << " orders differ:\n"
        << Listed(result);
    EXPECT_EQ(result.shortcutOrders, 48 * 300);
    EXPECT_LT(result.evaluations, 5 * result.shortcutOrders);
}

// States at random, with the rule's guesses trained on unrelated states and so often wrong:
// where its located bracket fails, the order is still the one of the search as written.
TEST(FixedP3OrderRule, EqualsTheSearchAsWrittenOnRandomStates) {
    Comparison result;
    std::int64_t seed = 11;
    for (Real sd : {20.0L, 57.7L, 100.0L}) {
        for (std::int32_t L : {1, 3, 6}) {
            for (Real target : {0.5L, 0.9L, 0.97L}) {
                CompareRandomStates(sd, L, target, 150, seed++, result);
            }
        }
    }
    EXPECT_TRUE(result.mismatches.empty())
        << result.mismatches.size() << " of " << result.orders << " orders differ:\n"
        << Listed(result);
}

// States where F falls: a carried quantity deep in its tail next to a fit boundary (s(D) close to
// E[D] / sqrt(2)) makes F fall by about 1e-7 above 0.99 for orders below one unit. Targets in the
// fall and just below the shortcut's limit all give the orders of the search as written.
TEST(FixedP3OrderRule, EqualsTheSearchAsWrittenWhereFFalls) {
    Comparison result;
    const std::vector<Real> pipeline = {0, 0, 505, 0};
    const Real fall[] = {0.9904405L, 0.99044075L, 0.990440806L, 0.9904408L, 0.99044081L};
    for (Real target : fall) {
        FixedP3OrderRule rule(3, target, 100, 70.665L);
        CompareOrder(rule, pipeline, 3, target, 0, 70.665L, result);
    }
    for (Real target = 0.97L; target < 0.9805L; target += 0.0005L) {
        FixedP3OrderRule rule(3, target, 100, 70.665L);
        for (Real onHand : {0.0L, 20.0L, 60.0L}) {
            CompareOrder(rule, pipeline, 3, target, onHand, 70.665L, result);
        }
    }
    EXPECT_TRUE(result.mismatches.empty()) << Listed(result);
}

// The inputs of the comparison on millions of orders.
constexpr Real kSdDemands[] = {5, 10, 20, 30, 44.7L, 50, 57.7L, 70.7L, 85, 99.9L, 100};
constexpr std::int32_t kLeadTimes[] = {1, 2, 3, 4, 6, 8, 12, 16};
constexpr Real kTargets[] = {0.3L, 0.7L, 0.85L, 0.9L, 0.93L, 0.95L, 0.97L, 0.979L};

// For every s(D), L and target given, a run of the policy and as many random states, seeded from
// 1000 on.
Comparison CompareOnTable(std::span<const Real> sds, std::span<const std::int32_t> leadTimes,
                          std::span<const Real> targets, int periods, int states) {
    Comparison result;
    std::int64_t seed = 1000;
    for (Real sd : sds) {
        for (std::int32_t L : leadTimes) {
            for (Real target : targets) {
                CompareAlongRun(sd, L, target, periods, result);
                CompareRandomStates(sd, L, target, states, seed++, result);
            }
        }
    }
    return result;
}

// Some five thousand orders of the table, in the normal suite: the smallest s(D), one just past a
// boundary of the demand fit (a = 1/5) and the largest below E[D]; the lead times 12 and 16, which
// the tests above do not reach; the lowest target, one in the middle and the highest below the
// shortcut's limit of 0.98.
TEST(FixedP3OrderRule, EqualsTheSearchAsWrittenOnAPartOfTheTable) {
    const Comparison result =
        CompareOnTable(std::vector<Real>{5, 44.7L, 99.9L}, std::vector<std::int32_t>{12, 16},
                       std::vector<Real>{0.3L, 0.9L, 0.979L}, 200, 100);
    EXPECT_TRUE(result.mismatches.empty())
        << result.mismatches.size() << " of " << result.orders << " orders differ:\n"
        << Listed(result);
    EXPECT_EQ(result.orders, 3 * 2 * 3 * (200 + 100));
    EXPECT_GT(result.shortcutOrders, 0);
}

// Millions of orders over the whole table. Disabled in the normal suite; `ctest -L long` runs it.
TEST(FixedP3OrderRule, DISABLED_EqualsTheSearchAsWrittenOnMillionsOfOrders) {
    const Comparison result = CompareOnTable(kSdDemands, kLeadTimes, kTargets, 4000, 1500);
    std::printf(
        "orders compared %lld, by the shortcut %lld, exact evaluations %lld, mismatches %zu\n",
        static_cast<long long>(result.orders), static_cast<long long>(result.shortcutOrders),
        static_cast<long long>(result.evaluations), result.mismatches.size());
    EXPECT_TRUE(result.mismatches.empty()) << Listed(result);
}

}  // namespace
}  // namespace quendar
