/*
 * Writes sweep rows as text and reads them back, so that a resumed sweep can rely on what an
 * earlier run left. Outcome() supplies the figures, ScenarioRow turns them into a CSV or JSON
 * Lines row, and RowNumber, OptimalCosts or FinishedRows recovers the scenario number, the costs
 * or the whole rows. The resume tests put such rows, intact or damaged, in a temporary folder and
 * hand FinishedRows the file with the scenarios of the grid. Damage to single rows leads to a
 * rerun, while a file that cannot be the grid's output throws SweepRefused.
 */
#include "sweep/rows.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ulps.h"

namespace quendar {
namespace {

// A scenario's outcome with figures that are no short decimals.
ScenarioOutcome Outcome() {
    ScenarioOutcome outcome;
    // The first policy costs 1/3. The factor 1e-300 then pushes the old cost far below the last
    // place of 2^-70, so the policies after it cost exactly 2^-70, about 8.47e-22. Both values
    // need many digits to survive a trip through text.
    Real costs = 1.0L / 3;
    for (PolicyKind kind : kPolicies) {
        PolicyResult result;
        result.kind = kind;
        result.parameter = 717.3L + costs;
        result.costs = costs;
        // The comma and the quotes force the CSV writer to quote this cell and the JSON writer to
        // escape it.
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
        // rfind with start position 0 can match only at the front, so this tests that the row
        // begins with its prefix.
        EXPECT_EQ(row.rfind(RowPrefix(layout, scenario), 0), 0u) << row;
        EXPECT_EQ(RowNumber(format, row), 3u) << row;
        // A JSON Lines row cut short is no row.
        if (format == RowFormat::JsonLines) {
            EXPECT_FALSE(RowNumber(format, row.substr(0, row.size() / 2)));
        }
        const PerPolicy<std::optional<Real>> read = OptimalCosts(layout, row);
        for (PolicyKind kind : kPolicies) {
            // ASSERT ends the test here, before the next line would dereference an empty optional.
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

// A row fits its header when both have the same number of separators, once the commas inside
// quoted texts are taken off. The cases cover both kinds of sweep, and the optimum's columns with
// figures as well as with an error.
TEST(SweepRows, CsvHeaderNamesEveryCellOfARow) {
    SweepScenario scenario;
    scenario.number = 1;
    // With the optimum: one row with its figures and one with why there is none.
    ScenarioOutcome withOptimum = Outcome();
    withOptimum.optimal.emplace();
    // This 2 is the start of the cells \",2,0,0,,\" looked for below; the costs left unset there
    // are written as 0.
    withOptimum.optimal->optimal.costs = 2;
    for (const char* name : {"BS", "FOQ", "FP3", "CBS"}) {
        withOptimum.optimal->policies.emplace_back();
        withOptimum.optimal->policies.back().name = name;
    }
    // The reference stays valid only while no further policy is added, since growing the vector
    // could move its elements.
    PolicyGap& capped = withOptimum.optimal->policies.back();
    capped.exact.emplace();
    // The two parameter values appear side by side in the row, which the search for \",19,6,0,\"
    // below relies on.
    capped.exact->parameters = {{"S", "S", 19}, {"r", "r", 6}};
    ScenarioOutcome withoutOptimum = Outcome();
    // The text holds one comma on purpose; quotedCommas adds 1 for it.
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
        // An optimization row has three notes with a comma each, so 3 are taken off, or 4 when the
        // optimum's error is written too. Experiment rows get an empty outcome and hence nothing
        // to take off.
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

namespace quendar {
namespace {

// Gives each test its own folder and a grid of three scenarios that differ only in number and
// s(D): 50, 60 and 70.
class ResumedOutput : public ::testing::Test {
  protected:
    std::string Write(const std::string& name, const std::string& content) {
        const std::string path = folder_ + "/" + name;
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so the template must be a writable array and not a
        // pointer to a literal.
        char path[] = "/tmp/quendar-resumed-XXXXXX";
        folder_ = mkdtemp(path);
        for (std::size_t number = 1; number <= 3; ++number) {
            SweepScenario scenario;
            scenario.number = number;
            scenario.inputs.sdDemand = 40 + 10 * static_cast<Real>(number);
            scenarios_.push_back(scenario);
        }
    }
    void TearDown() override { std::system(("rm -rf " + folder_).c_str()); }
    std::string Row(const RowLayout& layout, std::size_t number) const {
        // Scenario numbers start at 1 and vector indices at 0.
        return ScenarioRow(layout, scenarios_[number - 1], Outcome());
    }
    std::string folder_;
    std::vector<SweepScenario> scenarios_;
};

// A resumed sweep keeps the whole rows of its scenarios and runs again, saying so, a scenario
// whose row is cut short or holds other inputs; a row that ran again after one cut short is kept.
TEST_F(ResumedOutput, KeepsWholeRowsOfItsScenariosOnly) {
    const RowLayout csv{RowFormat::Csv, SweepKind::Optimization, false};
    const RowLayout jsonl{RowFormat::JsonLines, SweepKind::Optimization, false};
    const std::string header = CsvHeader(csv);
    // The newline makes the half row a finished line of its own, unlike the cases whose last line
    // simply breaks off.
    const auto half = [](const std::string& row) { return row.substr(0, row.size() / 2) + "\n"; };
    std::string otherInputs = Row(csv, 3);
    // Row 3 now claims to be scenario 2, but carries s(D) 70 where scenario 2 has 60.
    otherInputs[0] = '2';
    const std::string incomplete = "scenario 2: its row was incomplete and runs again";
    // A cut row is reported only if its number can be read, belongs to the grid and has no whole
    // row elsewhere in the file. So the tails \"9,100,5\" and \"{\"scenar\" are dropped silently,
    // and a half row 2 followed by a whole one counts as kept.
    const struct {
        RowLayout layout;
        std::string content;
        std::vector<std::size_t> kept;
        std::vector<std::string> rerun;
    } table[] = {
        {csv, header + Row(csv, 1) + Row(csv, 2) + Row(csv, 3), {1, 2, 3}, {}},
        {csv, header + Row(csv, 1) + half(Row(csv, 2)) + Row(csv, 3), {1, 3}, {incomplete}},
        {csv, header + Row(csv, 1) + Row(csv, 2).substr(0, 9), {1}, {incomplete}},
        {csv, header + "2\n" + Row(csv, 1), {1}, {incomplete}},
        {csv,
         header + Row(csv, 1) + otherInputs,
         {1},
         {"scenario 2: its row holds other inputs and runs again"}},
        {csv, header + half(Row(csv, 2)) + Row(csv, 3) + Row(csv, 2), {2, 3}, {}},
        {csv, header + Row(csv, 1) + "9,100,5", {1}, {}},
        {csv, header.substr(0, 20), {}, {}},
        {jsonl, Row(jsonl, 3) + Row(jsonl, 1), {1, 3}, {}},
        {jsonl, Row(jsonl, 1) + half(Row(jsonl, 2)), {1}, {incomplete}},
        {jsonl, Row(jsonl, 1) + "{\"scenar", {1}, {}},
    };
    for (const auto& c : table) {
        const std::string path = Write("rows", c.content);
        const ResumedRows resumed = FinishedRows(c.layout, path, scenarios_);
        std::vector<std::size_t> kept;
        // The rows come out in ascending number whatever their order in the file: rows 3 and 1 are
        // expected as {1, 3}.
        for (const auto& [number, row] : resumed.rows) {
            kept.push_back(number);
            EXPECT_EQ(row, Row(c.layout, number));
        }
        EXPECT_EQ(kept, c.kept) << c.content;
        EXPECT_EQ(resumed.rerun, c.rerun) << c.content;
        // The whole length runs through the last newline, leaving out an unfinished tail. For the
        // header cut at 20 characters rfind gives npos, and npos + 1 wraps to 0.
        EXPECT_EQ(resumed.wholeLength, c.content.rfind('\n') + 1) << c.content;
    }
    // An output that does not exist yet is no error; there is just nothing to keep.
    EXPECT_TRUE(FinishedRows(csv, folder_ + "/none.csv", scenarios_).rows.empty());
}

// A file whose lines are no rows of the grid is refused rather than overwritten, and only a
// regular file of a size the rows can have is read.
TEST_F(ResumedOutput, RefusesWhatIsNoOutputOfTheGrid) {
    const RowLayout csv{RowFormat::Csv, SweepKind::Optimization, false};
    const RowLayout jsonl{RowFormat::JsonLines, SweepKind::Optimization, false};
    std::string otherGrid = Row(csv, 1);
    // The same renumbering as in the test above, but here no other row matches the grid, so the
    // whole file is refused instead of one scenario being rerun.
    otherGrid[0] = '2';
    // Reading /dev/zero would never reach an end, so the file's type has to be checked before its
    // content, through the link.
    ASSERT_EQ(::symlink("/dev/zero", (folder_ + "/zero").c_str()), 0);
    const struct {
        RowLayout layout;
        std::string path;
        std::string message;
    } table[] = {
        {jsonl, Write("list.jsonl", "{\"mean\": 100}\n{\"mean\": 50}\n"),
         "list.jsonl:1: not a row"},
        {jsonl, Write("csv.jsonl", Row(jsonl, 1) + Row(csv, 2)), "csv.jsonl:2: not a row"},
        {csv, Write("header.csv", "scenario,mean\n" + Row(csv, 1)),
         "header.csv has another header"},
        {csv, Write("headless.csv", Row(csv, 1)), "headless.csv has another header"},
        {csv, Write("blank.csv", CsvHeader(csv) + "\n" + Row(csv, 1)), "blank.csv:2: not a row"},
        {csv, Write("other.csv", CsvHeader(csv) + otherGrid),
         "other.csv holds the rows of another"},
        {csv, Write("beyond.csv", CsvHeader(csv) + "7,1,2\n"), "beyond.csv:2: a row of scenario 7"},
        {csv, folder_ + "/zero", "zero is not a regular file"},
        {csv, Write("large.csv", std::string(std::size_t{1} << 21, '\n')), "large.csv is larger"},
    };
    for (const auto& c : table) {
        try {
            FinishedRows(c.layout, c.path, scenarios_);
            ADD_FAILURE() << c.path << " is read";
        } catch (const SweepRefused& refused) {
            EXPECT_EQ(refused.Option(), "--resume");
            // Only a part of the message is compared, because the path in it contains the random
            // folder name.
            EXPECT_NE(refused.Message().find(c.message), std::string::npos) << refused.what();
        }
    }
}

}  // namespace
}  // namespace quendar
