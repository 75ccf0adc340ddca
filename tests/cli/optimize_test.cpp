#include <gtest/gtest.h>

#include <string>

#include "run_cli.h"

namespace {

// The string value of `field` in the object of `policy` in the output of `optimize --json`.
std::string JsonText(const std::string& json, const std::string& policy, const std::string& field) {
    const std::size_t object = json.find("\"" + policy + "\": {");
    if (object == std::string::npos) return "(no " + policy + ")";
    const std::string key = "\"" + field + "\": \"";
    const std::size_t at = json.find(key, object);
    if (at == std::string::npos) return "(no " + field + ")";
    const std::size_t begin = at + key.size();
    return json.substr(begin, json.find('"', begin) - begin);
}

struct RefusedCase {
    const char* arguments;
    int status;
    const char* message;
};

TEST(OptimizeCommand, RefusesBadInputsAndReportsFaults) {
    const RefusedCase table[] = {
        {"--mean 12abc", 2, "--mean"},
        {"--holding-cost 0", 2, "h must be greater than 0"},
        {"--lead-time 1200.6", 2, "L must round to a whole number from 1 to 1200"},
        {"--penalty-cost -1", 2, "p must not be negative"},
        {"--sd", 2, "--sd"},
        {"--periods 5", 2, "--periods"},
        {"--mean 1e99999", 2, "E[D] must be a finite number"},
        // Inputs whose costs would overflow a run's sums, and demand the optimization cannot
        // draw in time or cannot draw as entered.
        {"--mean 1e4900 --sd 1e4900 --penalty-cost 1e40", 2, "E[D] must be at most 1e100"},
        {"--penalty-cost 1e101", 2, "p must be at most 1e100"},
        {"--sd 1.5", 2, "s(D) must be 0 (demand without variation) or at least 4"},
        {"--sd 1e6", 2, "s(D) must be at most 300 times E[D] (here 30000)"},
        {"--sd 0.01", 2, "s(D) must be 0 (demand without variation) or at least 4"},
        {"--sd 1", 2, "s(D) must be 0 (demand without variation) or at least 4"},
        {"--mean 1e-308", 2, "E[D] must be at least 1e-100"},
        {"--sd 1e308", 2, "s(D) must be at most 300 times E[D]"},
        // The value quoted as given, not in the digits that read back as it ("1e+400").
        {"--mean 1e400", 2,
         "E[D] must be at most 1e100: larger values can overflow the sums of a "
         "run (it reads 1e400)."},
    };
    for (const RefusedCase& c : table) {
        const CliResult result = RunCli(std::string("optimize ") + c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments;
        EXPECT_NE(result.err.find(c.message), std::string::npos)
            << c.arguments << ": " << result.err;
        EXPECT_EQ(result.out.find("BS  "), std::string::npos) << c.arguments;
    }
}

// The design-time inputs: --json carries the texts of the policy table, the plain output shows
// the same table (and no progress line, stderr not being a terminal).
// Deterministic demand: every policy can cover it, and the FP3 policy at its highest target does
// (its orders fell short by a rounding-size amount in every period, a P3 of 0.000).
TEST(OptimizeCommand, DeterministicDemandIsCoveredByEveryPolicyThatCan) {
    const CliResult run = RunCli("optimize --sd 0 --json");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(JsonText(run.out, "FP3", "p3Text"), "1.000");
    EXPECT_EQ(JsonText(run.out, "BS", "p3Text"), "1.000");
}

TEST(OptimizeCommand, DesignTimeInputsAsTableAndJson) {
    const CliResult json = RunCli("optimize --json");
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(JsonText(json.out, "FOQ", "parameterText"), "   83.53");
    EXPECT_EQ(JsonText(json.out, "FOQ", "volatilityText"), "  0.00");
    EXPECT_NE(json.out.find("\"inputs\": {\"mean\": 100, \"sd\": 100, \"leadTime\": 4, "
                            "\"holdingCost\": 1, \"penaltyCost\": 19}"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"parameter\": 83.52864583"), std::string::npos) << json.out;

    const CliResult plain = RunCli("optimize");
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
    std::string expected = "Policy  Parameter     Costs  Inventory     P3  Order volatility\n";
    for (const char* policy : {"BS", "FOQ", "FP3"}) {
        std::string name = policy;
        name.resize(6, ' ');
        const auto column = [&](const char* field, std::size_t width) {
            const std::string text = JsonText(json.out, policy, field);
            return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
        };
        expected += name + "  " + column("parameterText", 9) + "  " + column("costsText", 8) +
                    "  " + column("inventoryText", 9) + "  " + column("p3Text", 5) + "  " +
                    column("volatilityText", 16) + "\n";
    }
    EXPECT_EQ(plain.out.substr(0, expected.size()), expected);
    // Then the precision of each row and the paired comparisons.
    EXPECT_NE(plain.out.find("95 % intervals by batch means (40 batches of 2500 periods):\n"
                             "BS      costs 434.01 \u00b1 "),
              std::string::npos)
        << plain.out;
    EXPECT_NE(plain.out.find("FP3 is cheaper than BS by 14.7 \u00b1 "), std::string::npos)
        << plain.out;
    EXPECT_NE(json.out.find("\"comparisons\": ["), std::string::npos) << json.out;
}

}  // namespace
