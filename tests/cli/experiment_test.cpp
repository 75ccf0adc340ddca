#include <gtest/gtest.h>

#include "run_cli.h"

namespace {

TEST(ExperimentCommand, JsonShowsTheFirstOrdersOnCommonDemand) {
    const CliResult first = RunCli("experiment --periods 1 --json");
    ASSERT_EQ(first.status, 0) << first.err;
    // After one period the grid's first column holds the order just placed.
    EXPECT_NE(first.out.find("\"gridRows\": [[\"t\", \"    0.00\""), std::string::npos);
    EXPECT_NE(first.out.find("[\"Q\", \"  217.30\""), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("[\"Q\", \"   83.53\""), std::string::npos) << first.out;

    // Every period lists the shared demand and each policy's order and position before demand.
    const CliResult five = RunCli("experiment --periods 5 --json");
    ASSERT_EQ(five.status, 0) << five.err;
    EXPECT_NE(
        five.out.find("\"period\": 0, \"demand\": 77.8611045745116025357, \"BS\": {\"order\": "
                      "217.299999999999999989, \"positionBeforeDemand\": 717.299999999999999989"),
        std::string::npos)
        << five.out;
    EXPECT_NE(five.out.find("\"FOQ\": {\"order\": 83.5299999999999999989, "
                            "\"positionBeforeDemand\": 583.530000000000000027"),
              std::string::npos);
    EXPECT_NE(five.out.find("\"period\": 4, \"demand\""), std::string::npos);
}

TEST(ExperimentCommand, CsvHasOneRowPerPeriodAndPolicyWithTheSameDemand) {
    const CliResult run = RunCli("experiment --periods 5 --csv");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    while (start < run.out.size()) {
        const std::size_t end = run.out.find('\n', start);
        std::vector<std::string> cells;
        std::string line = run.out.substr(start, end - start);
        std::size_t from = 0;
        for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos;
             from = comma + 1)
            cells.push_back(line.substr(from, comma - from));
        cells.push_back(line.substr(from));
        rows.push_back(cells);
        start = end + 1;
    }
    ASSERT_EQ(rows.size(), 1u + 5 * 3);
    EXPECT_EQ(rows[0][0], "period");
    EXPECT_EQ(rows[0].size(), 11u);
    for (int t = 0; t < 5; ++t) {
        EXPECT_EQ(rows[1 + 3 * t][2], rows[2 + 3 * t][2]);
        EXPECT_EQ(rows[1 + 3 * t][2], rows[3 + 3 * t][2]);
        EXPECT_EQ(rows[2 + 3 * t][1], "FOQ");
        EXPECT_EQ(rows[1 + 3 * t][7].empty(), t < 4);  // averages from the fifth period on
    }
    // The shortest text that reads back to the same value: the BS order, S less the stock
    // position, is not the long double nearest 217.3, so it keeps 20 digits.
    EXPECT_EQ(rows[1][3], "217.29999999999999999");
    EXPECT_EQ(rows[2][3], "83.53");
}

TEST(ExperimentCommand, SameInputsGiveTheSameBytes) {
    const CliResult a = RunCli("experiment --periods 50 --json --sd 30 --lead-time 2");
    const CliResult b = RunCli("experiment --periods 50 --json --sd 30 --lead-time 2");
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(a.out, b.out);
}

TEST(ExperimentCommand, RefusesBadInputWithStatusTwo) {
    const std::pair<const char*, const char*> cases[] = {
        {"--mean 0", "E[D] must be greater than 0"},
        {"--mean 12,5", "'12,5' is not a number"},
        {"--lead-time 0", "L must round to a whole number from 1 to 1200"},
        {"--target-p3 1", "P3 must be below 1"},
        {"--target-p3 -0.5", "P3 must not be negative"},
        {"--holding-cost -1", "h must not be negative"},
        {"--penalty-cost -1", "p must not be negative"},
        {"--base-stock -1", "S must not be negative"},
        {"--order-quantity -3", "Q must not be negative"},
        {"--sd 12abc", "'12abc' is not a number"},
        {"--periods 0", "--periods must be a whole number"},
        {"--periods 2.5", "--periods must be a whole number"},
        {"--periods 1e9", "--periods must be a whole number"},
        {"--periods", "--periods"},
        {"--frobnicate", "frobnicate"},
        {"--csv --json", "excludes"},
        // Inputs that hung, faulted or optimized a different demand before they were bounded.
        {"--sd 0.01", "s(D) must be 0 (demand without variation) or at least 1, E[D] / 100"},
        {"--sd 1e30", "s(D) must be at most 300 times E[D] (here 30000)"},
        {"--mean 1e-9", "s(D) must be at most 300 times E[D] (here 3e-07)"},
        {"--mean 1e-101 --sd 0", "E[D] must be at least 1e-100"},
        {"--base-stock 1e4000", "S must be at most 1e100"},
        {"--order-quantity -100", "Q must not be negative"},
        {"--holding-cost -5", "h must not be negative"},
    };
    for (auto [arguments, message] : cases) {
        const CliResult run = RunCli(std::string("experiment ") + arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_NE(run.err.find(message), std::string::npos) << arguments << ": " << run.err;
        EXPECT_EQ(run.out, "") << arguments;
    }
}

// Low variability (10 000 phases per demand, whose Erlang sums as written overflow) and every
// value at its largest: a sound result, every share and probability in its range.
TEST(ExperimentCommand, InputsAtTheBoundsGiveSoundResults) {
    for (const char* arguments :
         {"--sd 1 --periods 30", "--sd 0 --target-p3 0.99999 --periods 30",
          "--mean 1e100 --sd 1e102 --holding-cost 1e100 --penalty-cost 1e100 --base-stock 1e100 "
          "--order-quantity 1e100 --target-p3 0.99999 --periods 30"}) {
        const CliResult run = RunCli(std::string("experiment --json ") + arguments);
        ASSERT_EQ(run.status, 0) << arguments << ": " << run.err;
        EXPECT_EQ(run.out.find("nan"), std::string::npos) << arguments;
        EXPECT_EQ(run.out.find("inf"), std::string::npos) << arguments;
        EXPECT_EQ(run.out.find(": -"), std::string::npos) << arguments;  // nothing negative
    }
}

TEST(CommandLine, NeedsAKnownCommand) {
    for (const char* arguments : {"", "simulate", "--mean 5"}) {
        const CliResult run = RunCli(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_FALSE(run.err.empty()) << arguments;
    }
    const CliResult help = RunCli("experiment --help");
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"--mean", "--sd", "--lead-time", "--holding-cost", "--penalty-cost", "--base-stock",
          "--order-quantity", "--target-p3", "--periods", "--csv", "--json"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
}

TEST(ExperimentCommand, PlainOutputShowsThePanels) {
    const CliResult run = RunCli("experiment --periods 3");
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Fixed Order Quantity policy"), std::string::npos);
    EXPECT_NE(run.out.find("Outstanding orders  t     2.00     1.00     0.00    -1.00"),
              std::string::npos)
        << run.out;
}

}  // namespace

namespace {

const std::string kExample = QUENDAR_EXAMPLES "/design-time.json";

TEST(ScenarioOption, GivesTheFileValuesAndOptionsOverrideThem) {
    // The example holds the design-time texts, which are also the defaults; its length is 200.
    const CliResult defaults = RunCli("experiment --json");
    const CliResult example = RunCli("experiment --json --scenario " + kExample);
    EXPECT_EQ(example.status, 0) << example.err;
    EXPECT_EQ(example.out, defaults.out);

    const CliResult given = RunCli("experiment --json --sd 30 --periods 20");
    const CliResult overridden =
        RunCli("experiment --json --scenario " + kExample + " --sd 30 --periods 20");
    EXPECT_EQ(overridden.status, 0) << overridden.err;
    EXPECT_EQ(overridden.out, given.out);
    EXPECT_NE(overridden.out, example.out);

    const CliResult optimized = RunCli("optimize --json --scenario " + kExample + " --sd 30");
    EXPECT_EQ(optimized.status, 0) << optimized.err;
    EXPECT_EQ(optimized.out, RunCli("optimize --json --sd 30").out);
}

TEST(ScenarioOption, RefusesAFileItCannotUse) {
    for (const char* command : {"experiment", "optimize"}) {
        const CliResult run = RunCli(std::string(command) + " --scenario /nonexistent.json");
        EXPECT_EQ(run.status, 2) << command;
        EXPECT_NE(run.err.find("Cannot open the scenario file"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
