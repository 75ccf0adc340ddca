/*
 * Checks the optimal command from the outside, by its exit status, its output as JSON or plain
 * text, and the policy file it writes. The accepted runs share one small Poisson case, appended to
 * each command line, while the refused ones spell out their own inputs. Expected numbers mostly
 * come from relations within the output, such as bounds around the costs, so few computed values
 * are fixed here.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "run_cli.h"

namespace {

// The leading space lets this follow any option or path directly.
const std::string kPoisson = " --demand poisson --mean 5 --lead-time 2 --penalty-cost 9";

TEST(OptimalCommand, JsonHoldsTheOptimumAndEachPolicysGap) {
    const CliResult result = RunCli("optimal --json" + kPoisson);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto doc = nlohmann::json::parse(result.out);
    EXPECT_EQ(doc["inputs"]["leadTime"], 2);
    EXPECT_EQ(doc["demand"]["model"], "poisson");
    const auto& optimal = doc["optimal"];
    const double costs = optimal["costs"];
    // The reported costs must lie between the two bounds, either of which they may equal.
    EXPECT_LE(optimal["lower"].get<double>(), costs);
    EXPECT_GE(optimal["upper"].get<double>(), costs);
    EXPECT_GT(optimal["states"].get<int>(), 100);
    EXPECT_GT(optimal["iterations"].get<int>(), 0);
    EXPECT_TRUE(optimal["discretization"].is_null());
    for (const char* name : {"BS", "FOQ", "FP3", "CBS"}) {
        SCOPED_TRACE(name);
        const auto& policy = doc[name];
        ASSERT_TRUE(policy.is_object());
        // The gap is relative to the optimum: costs of 21 against an optimal 20 give 5 percent.
        EXPECT_NEAR(policy["gapPercent"].get<double>(),
                    100 * (policy["costs"].get<double>() - costs) / costs, 1e-9);
        EXPECT_NEAR(policy["exact"]["gapPercent"].get<double>(),
                    100 * (policy["exact"]["costs"].get<double>() - costs) / costs, 1e-9);
    }
    EXPECT_TRUE(doc["BS"].contains("S"));
    EXPECT_TRUE(doc["FOQ"].contains("Q"));
    EXPECT_TRUE(doc["FP3"].contains("targetP3"));
    EXPECT_TRUE(doc["CBS"].contains("S") && doc["CBS"].contains("r"));
    EXPECT_EQ(doc["BS"]["exact"]["S"], 19);
}

TEST(OptimalCommand, WithoutHeuristicsGivesTheOptimumAlone) {
    const CliResult json = RunCli("optimal --json --no-heuristics" + kPoisson);
    ASSERT_EQ(json.status, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_FALSE(doc.contains("BS"));
    EXPECT_FALSE(doc.contains("CBS"));
    const CliResult plain = RunCli("optimal --no-heuristics" + kPoisson);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(
        plain.out.rfind("Demand: poisson, E[D] 5, s(D) 2.236067977\nOptimal policy: costs ", 0), 0u)
        << plain.out;
    // The search is case-sensitive, so "Optimal policy" in the line above does not match.
    EXPECT_EQ(plain.out.find("Policy"), std::string::npos);
}

// One line per recurrent state, each order the optimum's: the inventory position is the stock
// and the outstanding order.
TEST(OptimalCommand, WritesThePolicyAsCsv) {
    char path[] = "/tmp/quendar-policy-XXXXXX";
    // mkstemp replaces the X's in place, so the path must be a writable array.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const CliResult result =
        RunCli("optimal --no-heuristics --json --policy-csv " + std::string(path) + kPoisson);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string csv = ReadFile(path);
    // Removed as soon as it is read, so that a failed check below leaves no file behind.
    std::remove(path);
    ASSERT_EQ(csv.rfind("stock,outstanding1,position,order\n", 0), 0u) << csv;
    int rows = 0;
    // Starts just past the header line.
    std::size_t at = csv.find('\n') + 1;
    while (at < csv.size()) {
        const std::size_t end = csv.find('\n', at);
        double stock, outstanding, position, order;
        ASSERT_EQ(std::sscanf(csv.c_str() + at, "%lf,%lf,%lf,%lf", &stock, &outstanding, &position,
                              &order),
                  4);
        // Whole numbers add exactly in a double, so no tolerance is needed: 7,5,12,3 passes
        // because 7 + 5 is 12.
        EXPECT_EQ(position, stock + outstanding);
        EXPECT_GE(order, 0);
        ++rows;
        at = end + 1;
    }
    EXPECT_GT(rows, 10);
}

TEST(OptimalCommand, RefusesBadInputAndAnOversizedSpaceBeforeAnyWork) {
    // Lead time 12 instead of the shared 2 enlarges the state, which includes outstanding orders.
    const CliResult huge =
        RunCli("optimal --demand poisson --mean 5 --lead-time 12 --penalty-cost 9");
    EXPECT_EQ(huge.status, 2);
    EXPECT_EQ(huge.out, "");
    EXPECT_NE(huge.err.find("The optimal policy needs "), std::string::npos) << huge.err;
    EXPECT_NE(huge.err.find("the longest lead time that fits is L = "), std::string::npos)
        << huge.err;
    const CliResult bad = RunCli("optimal --mean -3");
    EXPECT_EQ(bad.status, 2);
    // The message names the quantity by its symbol, not by the option.
    EXPECT_NE(bad.err.find("E[D]"), std::string::npos) << bad.err;
}

}  // namespace
