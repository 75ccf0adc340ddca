#include "report/optimization_json.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/json_reader.h"
#include "report/optimization_text.h"
#include "ulps.h"

namespace quendar {
namespace {

OptimizationOutcome Outcome() {
    OptimizationOutcome outcome;
    Real x = 1.0L / 3;
    for (PolicyKind kind : kPolicies) {
        PolicyResult result;
        result.kind = kind;
        result.parameter = SearchedByCost(kind) ? 700 + x : 0.9L + x / 100;
        result.costs = 400 + x;
        result.inventory = 250 / (3 + x);
        result.p3 = 1 - x / 7;
        result.orderVolatility = x * x;
        result.searchPoints = {{result.parameter, result.costs}, {result.parameter * 2, x}};
        outcome.results.push_back(result);
        x = x / 3;
    }
    return outcome;
}

// The document of `optimize --json` (and of the window's export): every figure reads back to the
// bits it was written from.
TEST(OptimizationJson, DocumentReadsBackToTheSameBits) {
    ModelInputs inputs;
    inputs.meanDemand = 100.1L;
    inputs.sdDemand = 1.0L / 3;
    inputs.leadTime = 4;
    inputs.holdingCost = 0.7L;
    inputs.penaltyCost = 19;
    const OptimizationOutcome outcome = Outcome();
    const json::Reading reading = json::Parse(OptimizationDocument(inputs, outcome));
    ASSERT_TRUE(reading.value) << reading.error;
    const json::Value& document = *reading.value;
    const json::Value* read = document.Find("inputs");
    ASSERT_TRUE(read);
    for (const InputField field : kOptimizationFields) {
        const json::Value* value = read->Find(FieldInfo(field).key);
        ASSERT_TRUE(value) << FieldInfo(field).key;
        EXPECT_TRUE(fixtures::SameBits(value->number, inputs.*FieldInfo(field).member));
    }
    for (const PolicyResult& r : outcome.results) {
        const json::Value* result = document.Find(PolicyName(r.kind));
        ASSERT_TRUE(result) << PolicyName(r.kind);
        const std::pair<const char*, Real> figures[] = {{"parameter", r.parameter},
                                                        {"costs", r.costs},
                                                        {"inventory", r.inventory},
                                                        {"p3", r.p3},
                                                        {"orderVolatility", r.orderVolatility}};
        for (const auto& [name, figure] : figures) {
            ASSERT_TRUE(result->Find(name)) << name;
            EXPECT_TRUE(fixtures::SameBits(result->Find(name)->number, figure)) << name;
        }
        const json::Value* points = result->Find("search")->Find("points");
        ASSERT_EQ(points->items.size(), r.searchPoints.size());
        for (std::size_t i = 0; i < points->items.size(); ++i) {
            EXPECT_TRUE(
                fixtures::SameBits(points->items[i].items[0].number, r.searchPoints[i].parameter));
            EXPECT_TRUE(
                fixtures::SameBits(points->items[i].items[1].number, r.searchPoints[i].value));
        }
    }
}

// The table's CSV, as the window exports it: the texts the fields show, trimmed.
TEST(OptimizationText, ResultTableCsvHoldsTheFieldsTexts) {
    PolicyResult result;
    result.kind = PolicyKind::FixedP3;
    result.parameter = 0.95L;
    result.costs = 30.25L;
    result.inventory = 250.5L;
    result.p3 = 0.9L;
    result.orderVolatility = 1.1L;
    EXPECT_EQ(ResultTableCsv({result}),
              "Policy,Policy parameter,Costs,Inventory,P3,Order volatility\n"
              "FP3,0.950,30.25,250.50,0.900,1.10\n");
}

// The record holds every figure at full precision, the intervals where there are any, the range
// only for the policies searched by cost, the inputs and the stale mark.
TEST(OptimizationText, ResultRecordCsvHoldsFiguresIntervalsAndInputs) {
    const OptimizationOutcome outcome = Outcome();
    std::vector<PolicyResult> results = outcome.results;
    results[0].precision.costs = ConfidenceInterval{.estimate = 400, .halfWidth = 1.25};
    results[0].nearOptimalLow = 650;
    results[0].nearOptimalHigh = 740.5L;
    results[2].nearOptimalLow = 1;  // FP3 has no range: not written
    ModelInputs inputs;
    inputs.meanDemand = 100;
    inputs.sdDemand = 30.5L;
    inputs.leadTime = 4;
    inputs.holdingCost = 1;
    inputs.penaltyCost = 19;
    inputs.demand.kind = DemandKind::Poisson;
    for (const bool stale : {false, true}) {
        const std::string csv = ResultRecordCsv(inputs, results, stale);
        std::vector<std::vector<std::string>> rows;
        std::istringstream lines(csv);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> cells;
            std::istringstream fields(line);
            for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
            if (line.back() == ',') cells.emplace_back();
            rows.push_back(cells);
        }
        ASSERT_EQ(rows.size(), 4u);
        ASSERT_EQ(rows[0].size(), 19u);
        EXPECT_EQ(rows[0][6], "Costs half-width");
        for (std::size_t row = 1; row < 4; ++row) {
            const PolicyResult& r = results[row - 1];
            ASSERT_EQ(rows[row].size(), 19u) << csv;
            EXPECT_EQ(rows[row][0], PolicyName(r.kind));
            const Real figures[] = {r.parameter, r.costs, r.inventory, r.p3, r.orderVolatility};
            for (std::size_t i = 0; i < 5; ++i)
                EXPECT_EQ(std::strtold(rows[row][1 + i].c_str(), nullptr), figures[i]) << csv;
            EXPECT_EQ(rows[row][12], "100");
            EXPECT_EQ(rows[row][13], "30.5");
            EXPECT_EQ(rows[row][14], "4");
            EXPECT_EQ(rows[row][16], "19");
            EXPECT_EQ(rows[row][17], "poisson");
            EXPECT_EQ(rows[row][18], stale ? "yes" : "no");
        }
        EXPECT_EQ(rows[1][6], "1.25");
        EXPECT_EQ(rows[1][7], "");
        EXPECT_EQ(rows[1][10], "650");
        EXPECT_EQ(rows[1][11], "740.5");
        EXPECT_EQ(rows[3][10], "");
        EXPECT_EQ(rows[3][11], "");
    }
}

}  // namespace
}  // namespace quendar
