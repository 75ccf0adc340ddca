#include "sweep/rows.h"

#include <gtest/gtest.h>

#include <string>

#include "ulps.h"

namespace quendar {
namespace {

// A scenario's outcome with figures that are no short decimals.
ScenarioOutcome Outcome() {
    ScenarioOutcome outcome;
    Real costs = 1.0L / 3;
    for (PolicyKind kind : kPolicies) {
        PolicyResult result;
        result.kind = kind;
        result.parameter = 717.3L + costs;
        result.costs = costs;
        result.note = "a note, with \"quotes\"";
        outcome.optimization.results.push_back(result);
        costs = costs * 1e-300L + 0x1p-70L;
    }
    outcome.seconds = 0.25;
    return outcome;
}

// The plot reads each policy's cost from the rows a resumed sweep kept: by its column's name in
// CSV, by its member in JSON Lines, and to the same bits as the outcome the row was written from.
TEST(SweepRows, CostsReadBackToTheSameBits) {
    SweepScenario scenario;
    scenario.number = 3;
    scenario.inputs.meanDemand = 0.1L;
    scenario.inputs.sdDemand = 1.0L / 7;
    const ScenarioOutcome outcome = Outcome();
    const PerPolicy<std::optional<Real>> expected = OptimalCosts(outcome);
    const RowLayout layouts[] = {{RowFormat::Csv, SweepKind::Optimization, false},
                                 {RowFormat::Csv, SweepKind::Optimization, true},
                                 {RowFormat::JsonLines, SweepKind::Optimization, false}};
    for (const RowLayout& layout : layouts) {
        const RowFormat format = layout.format;
        const std::string row = ScenarioRow(layout, scenario, outcome);
        EXPECT_EQ(row.rfind(RowPrefix(layout, scenario), 0), 0u) << row;
        EXPECT_EQ(RowNumber(format, row), 3u) << row;
        // A JSON Lines row cut short is no row.
        if (format == RowFormat::JsonLines) {
            EXPECT_FALSE(RowNumber(format, row.substr(0, row.size() / 2)));
        }
        const PerPolicy<std::optional<Real>> read = OptimalCosts(layout, row);
        for (PolicyKind kind : kPolicies) {
            ASSERT_TRUE(read[PolicyIndex(kind)]) << row;
            EXPECT_TRUE(fixtures::SameBits(*read[PolicyIndex(kind)], *expected[PolicyIndex(kind)]))
                << PolicyName(kind) << " in " << row;
        }
    }
    // A refused scenario has no costs.
    ScenarioOutcome refused;
    refused.refusal = "E[D] must be greater than 0 (it reads 0).";
    for (const RowLayout& layout : layouts) {
        const auto read = OptimalCosts(layout, ScenarioRow(layout, scenario, refused));
        for (const auto& cost : read) EXPECT_FALSE(cost);
    }
}

TEST(SweepRows, CsvHeaderNamesEveryCellOfARow) {
    SweepScenario scenario;
    scenario.number = 1;
    // With the optimum: one row with its figures and one with why there is none.
    ScenarioOutcome withOptimum = Outcome();
    withOptimum.optimal.emplace();
    withOptimum.optimal->optimal.costs = 2;
    for (const char* name : {"BS", "FOQ", "FP3", "CBS"}) {
        withOptimum.optimal->policies.emplace_back();
        withOptimum.optimal->policies.back().name = name;
    }
    PolicyGap& capped = withOptimum.optimal->policies.back();
    capped.exact.emplace();
    capped.exact->parameters = {{"S", "S", 19}, {"r", "r", 6}};
    ScenarioOutcome withoutOptimum = Outcome();
    withoutOptimum.optimalError = "too many states, L = 3 fits";
    const std::pair<RowLayout, ScenarioOutcome> cases[] = {
        {{RowFormat::Csv, SweepKind::Optimization, false}, Outcome()},
        {{RowFormat::Csv, SweepKind::Optimization, true}, Outcome()},
        {{RowFormat::Csv, SweepKind::Optimization, false, true}, withOptimum},
        {{RowFormat::Csv, SweepKind::Optimization, true, true}, withoutOptimum},
        {{RowFormat::Csv, SweepKind::Experiment, false}, {}},
        {{RowFormat::Csv, SweepKind::Experiment, true}, {}}};
    for (const auto& [layout, outcome] : cases) {
        const SweepKind kind = layout.kind;
        scenario.kind = kind;
        const std::string header = CsvHeader(layout);
        const std::string row = ScenarioRow(layout, scenario, outcome);
        // The quoted note holds one separator of its own in each of the policies' cells.
        const auto commas = [](const std::string& text) {
            return std::count(text.begin(), text.end(), ',');
        };
        const long quotedCommas =
            (kind == SweepKind::Optimization ? 3 : 0) + (outcome.optimalError ? 1 : 0);
        EXPECT_EQ(commas(row) - quotedCommas, commas(header)) << row;
        if (outcome.optimal) {
            EXPECT_NE(row.find(",2,0,0,,"), std::string::npos) << row;
            EXPECT_NE(row.find(",19,6,0,"), std::string::npos) << row;
        }
    }
}

}  // namespace
}  // namespace quendar
