/*
 * Expands option grids or a scenario file into numbered scenarios, computes one scenario per call,
 * and writes each outcome as one CSV or JSONL row. PrepareSweep comes first: it checks the options
 * and lists what is left to run. RunScenario, ScenarioRow and RowSink::Write then follow for a
 * scenario, RowSink::Finish puts the rows of a file in order, and PlotSweep draws from the row
 * texts. The scenario number, counted from 1, ties these stages together, and the input order of
 * kInputFields is repeated in several tables that must agree.
 */
#include "cli/sweep.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <tuple>

#include "cli/output.h"
#include "common/number_text.h"
#include "model/policy_kind.h"
#include "model/validation.h"

#ifdef QUENDAR_HAS_PLOT
#include "plot/sweep_plot.h"
#endif

namespace quendar::cli {
namespace {

// At most this many scenarios in one sweep, so that a mistyped step is refused, not run for days.
inline constexpr std::size_t kMaxScenarios = 10000000;

// Gives one part more than there are separators, so the result is never empty and the cell counts
// of scenario files can be compared.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    // getline reports no empty part after a final separator, so it is added here: "1,2," gives
    // "1", "2" and an empty text.
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    if (text.empty()) parts.emplace_back();
    return parts;
}

// A CSV field on one line: as it is, or quoted when it holds a separator, a quote or a blank at
// either end; a line break becomes a blank, so that every row stays one line.
std::string CsvField(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    // Tested after the replacement above, so a text that ended in a line break is quoted for the
    // blank it now ends in.
    const bool quote = text.find_first_of(",\"") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return text;
    std::string out = "\"";
    // A quote inside a quoted field is doubled, which CsvCells undoes when it reads the row back.
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Columns of one policy in an optimization row, in the order in which ScenarioRow writes the
// cells. The array's size is also the number of commas for a policy without a result and the
// distance between policies in RowCosts, which expects "costs" in second place.
const char* const kPolicyFields[] = {
    "parameter",       "costs",          "inventory",      "p3",
    "orderVolatility", "parameterText",  "costsText",      "inventoryText",
    "p3Text",          "volatilityText", "evaluationRuns", "note"};

// The same for an experiment row: names, order and number must match the list of cells in
// ScenarioRow, or the header no longer fits the values.
const char* const kStateFields[] = {"onHand",
                                    "inventoryPosition",
                                    "costSum",
                                    "inventorySum",
                                    "lostSum",
                                    "demandSum",
                                    "orderSum",
                                    "orderSumSq",
                                    "orderCount",
                                    "period",
                                    "averageCostsText",
                                    "averageInventoryText",
                                    "satisfiedDemandText",
                                    "orderVolatilityText"};

// The refusal text in RunScenario and the help of --periods spell this number out, so the three
// change together.
inline constexpr Real kMaxPeriods = 10000000;

std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

}  // namespace

void AddSweepOptions(CLI::App& command, SweepOptions& options) {
    AddDemandAndCostOptions(command, options.demandAndCost);
    // Here each of these options takes a list or a range, so the X placeholder set for a single
    // number is replaced. The loop runs before the sweep's own options are added, which therefore
    // keep their type names.
    for (CLI::Option* option : command.get_options()) {
        if (option->get_name().rfind("--", 0) == 0) option->type_name("VALUES");
    }
    auto* experiment = command.add_flag("--experiment", options.experiment,
                                        "run the experiment of --periods periods at the given S, Q "
                                        "and P3 instead of the optimization");
    // These four inputs mean nothing to an optimization, so needs() makes the command line refuse
    // them without --experiment.
    for (auto [name, text, what] :
         {std::tuple{"--base-stock", &options.baseStockLevel,
                     "S: order-up-to level of the BS policy"},
          std::tuple{"--order-quantity", &options.orderQuantity,
                     "Q: order of the FOQ policy in every period"},
          std::tuple{"--target-p3", &options.targetP3, "P3: target of the FP3 policy (below 1)"},
          std::tuple{"--periods", &options.periods, "periods of the experiment, 1 to 10000000"}}) {
        command.add_option(name, *text, what)
            ->capture_default_str()
            ->type_name("VALUES")
            ->needs(experiment);
    }
    command.add_option("--scenarios", options.scenarios,
                       "a .csv or .jsonl file of scenarios, one a row; an input it does not give "
                       "takes the option's values");
    command.add_option("--output,-o", options.output,
                       "file for the rows, .csv or .jsonl (default: CSV on standard output)");
    command.add_option("--jobs,-j", options.jobs, "scenarios at once (default: one per core)")
        ->check(CLI::PositiveNumber);
    command.add_option("--plot", options.plot,
                       "an .svg or .png file: each policy's optimal cost against the first swept "
                       "input, one panel per value of a second one");
    command.add_flag("--resume", options.resume,
                     "keep the rows already in the output and run only the other scenarios");
    command.footer(
        "Each input takes a value, a list 1,2,4 or a range first:last:step (25:200:25), or several "
        "of them separated by commas; the sweep runs every combination.");
}

// Reads the values of one input in the order given, repeated values included: "1,25:100:25" gives
// 1, 25, 50, 75, 100. The result holds at least one value, which AppendProduct relies on, and
// anything malformed throws naming the option.
std::vector<Real> ParseGridValues(const std::string& option, const std::string& text) {
    std::vector<Real> values;
    for (const std::string& item : Split(text, ',')) {
        if (item.find(':') == std::string::npos) {
            values.push_back(ParseOptionNumber(option, item));
            continue;
        }
        const std::vector<std::string> parts = Split(item, ':');
        if (parts.size() != 3) {
            throw CLI::ValidationError(option, "'" + item + "' is not a range first:last:step");
        }
        const Real first = ParseOptionNumber(option, parts[0]);
        const Real last = ParseOptionNumber(option, parts[1]);
        const Real step = ParseOptionNumber(option, parts[2]);
        // Written as !(step > 0) so that a NaN step is refused along with zero and negative ones.
        if (!(step > 0) || !std::isfinite(first) || !std::isfinite(last) || !std::isfinite(step)) {
            throw CLI::ValidationError(option, "the range '" + item + "' needs a positive step");
        }
        if (last < first) {
            throw CLI::ValidationError(option, "the range '" + item + "' ends before it starts");
        }
        // The small allowance keeps the last value when rounding leaves the quotient just under a
        // whole number, as can happen for 0:0.3:0.1, which should count 4. A last value off the
        // grid is not reached: 25:110:25 gives 85 / 25 = 3.4, so 4 values ending at 100.
        const Real count = std::floor((last - first) / step + Real(1e-9)) + 1;
        // Checked while the count is still a Real, before the cast below, so a huge quotient is
        // never converted to an integer.
        if (count > Real(kMaxScenarios)) {
            throw CLI::ValidationError(option, "the range '" + item + "' has too many values");
        }
        for (long long k = 0; k < static_cast<long long>(count); ++k) {
            // Each value is computed from the start, not added to the one before, so rounding
            // errors do not build up along the range.
            values.push_back(first + static_cast<Real>(k) * step);
        }
    }
    return values;
}

namespace {

// The inputs a scenario can have, by the names of the columns of a scenario file and of the rows.
struct InputField {
    // Name in the CSV header and in scenario files.
    const char* column;
    // Command-line option that supplies the values, also named in the errors about them.
    const char* option;
    // When set, an optimization sweep leaves the input out of its rows and refuses it in a
    // scenario file.
    bool experimentOnly;
};
// The position in this table is the index of an input everywhere below. SetInput, RowPrefix and
// the texts in SweepScenarios list all inputs in this order; kInputSymbols, InputValue and the
// texts in CheckPlot list the first five. A new or moved input has to be changed in all of them.
constexpr InputField kInputFields[] = {{"mean", "--mean", false},
                                       {"sd", "--sd", false},
                                       {"leadTime", "--lead-time", false},
                                       {"holdingCost", "--holding-cost", false},
                                       {"penaltyCost", "--penalty-cost", false},
                                       {"baseStock", "--base-stock", true},
                                       {"orderQuantity", "--order-quantity", true},
                                       {"targetP3", "--target-p3", true},
                                       {"periods", "--periods", true}};
constexpr std::size_t kFieldCount = std::size(kInputFields);

using ValueLists = std::array<std::vector<Real>, kFieldCount>;

// Writes through a table of pointers in the order of kInputFields; the periods are the one input
// held by the scenario itself and not by its model inputs.
void SetInput(Scenario& s, std::size_t field, Real value) {
    Real* const targets[] = {
        &s.inputs.meanDemand,    &s.inputs.sdDemand,    &s.inputs.leadTime,
        &s.inputs.holdingCost,   &s.inputs.penaltyCost, &s.inputs.baseStockLevel,
        &s.inputs.orderQuantity, &s.inputs.targetP3,    &s.periods};
    *targets[field] = value;
}

// Appends the product of the lists, the first varying slowest.
void AppendProduct(const ValueLists& lists, SweepKind kind, std::vector<Scenario>& scenarios) {
    // One scenario for each combination, so the total is the product of the list lengths; a list
    // of one value leaves it unchanged.
    std::size_t total = 1;
    for (const auto& list : lists) total *= list.size();
    if (scenarios.size() + total > kMaxScenarios) {
        throw CLI::ValidationError("the sweep has more than 10000000 scenarios");
    }
    for (std::size_t index = 0; index < total; ++index) {
        Scenario s;
        // Counting goes on across the rows of a scenario file, so scenario n is always at index n
        // - 1, which FinishedRows uses.
        s.number = scenarios.size() + 1;
        s.kind = kind;
        std::size_t rest = index;
        // Reads the index as a number with one digit per list, the last list being the lowest
        // digit. With means {1, 2}, deviations {10, 20, 30} and single values elsewhere, index 4
        // takes 4 % 3 = 1, so 20, then 4 / 3 = 1, so mean 2: scenario 5.
        for (std::size_t f = kFieldCount; f-- > 0;) {
            SetInput(s, f, lists[f][rest % lists[f].size()]);
            rest /= lists[f].size();
        }
        scenarios.push_back(s);
    }
}

std::string FileLine(const std::string& path, std::size_t line) {
    return path + ":" + std::to_string(line) + ": ";
}

// Each row of a scenario file as the values of the columns it gives; a bad row throws naming it.
std::vector<std::map<std::size_t, Real>> ScenarioFileRows(const std::string& path, SweepKind kind) {
    const auto format = FormatOfPath(path);
    if (!format)
        throw CLI::ValidationError("--scenarios", "'" + path + "' must end in .csv or .jsonl");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CLI::ValidationError("--scenarios", path + ": " + std::strerror(errno));
    // Finds the index of a column name. An experiment-only input counts as unknown in an
    // optimization sweep, so a column such as "periods" is refused there and not silently ignored.
    const auto fieldOf = [&](const std::string& name, std::size_t line) {
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            if (name == kInputFields[f].column &&
                (kind == SweepKind::Experiment || !kInputFields[f].experimentOnly)) {
                return f;
            }
        }
        throw CLI::ValidationError("--scenarios",
                                   FileLine(path, line) + "unknown input '" + name + "'");
    };
    const auto number = [&](const std::string& text, std::size_t line, std::size_t f) {
        if (!IsWholeNumber(text)) {
            throw CLI::ValidationError(
                "--scenarios",
                FileLine(path, line) + kInputFields[f].column + " '" + text + "' is not a number");
        }
        return ReadNumber(text);
    };
    std::vector<std::map<std::size_t, Real>> rows;
    // Field index of each CSV column; empty until the header, the first line that is not blank,
    // has been read.
    std::vector<std::size_t> columns;
    std::string text;
    for (std::size_t line = 1; std::getline(in, text); ++line) {
        // The file is opened in binary mode, so the carriage return of a CRLF line end is still
        // there and would spoil the last cell.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // Blank lines are skipped but still counted, so that errors name the line an editor shows.
        if (text.find_first_not_of(" \t") == std::string::npos) continue;
        std::map<std::size_t, Real> row;
        if (*format == RowFormat::Csv) {
            const std::vector<std::string> cells = Split(text, ',');
            if (columns.empty()) {
                for (const std::string& cell : cells) columns.push_back(fieldOf(cell, line));
                continue;
            }
            if (cells.size() != columns.size()) {
                throw CLI::ValidationError("--scenarios", FileLine(path, line) +
                                                              std::to_string(cells.size()) +
                                                              " cells where the header has " +
                                                              std::to_string(columns.size()));
            }
            for (std::size_t c = 0; c < cells.size(); ++c) {
                row[columns[c]] = number(cells[c], line, columns[c]);
            }
        } else {
            // A flat object of numbers, such as {"mean": 100, "leadTime": 4}.
            std::size_t at = text.find('{');
            if (at == std::string::npos || text.find('}') == std::string::npos) {
                throw CLI::ValidationError("--scenarios", FileLine(path, line) + "not an object");
            }
            // Goes from name to name: the name lies between two quotes, the value between the
            // colon and the next comma or brace. In the object above, "mean" is followed by the
            // value text up to the comma, and the search for "leadTime" resumes after that comma.
            while ((at = text.find('"', at + 1)) != std::string::npos) {
                const std::size_t end = text.find('"', at + 1);
                const std::size_t colon = text.find(':', end);
                if (end == std::string::npos || colon == std::string::npos) break;
                const std::string name = text.substr(at + 1, end - at - 1);
                const std::size_t valueEnd = text.find_first_of(",}", colon);
                const std::size_t f = fieldOf(name, line);
                row[f] = number(text.substr(colon + 1, valueEnd - colon - 1), line, f);
                at = valueEnd;
            }
        }
        // An object without members, {}, is a row too: its scenarios take all their inputs from
        // the options.
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

// Without a scenario file the sweep is the product of the option values. With one, each row makes
// its own product, in which the row's inputs are fixed and the others keep the option values: a
// row giving just the mean, with --sd 10,20, makes two scenarios.
std::vector<Scenario> SweepScenarios(const SweepOptions& options) {
    const SweepKind kind = options.experiment ? SweepKind::Experiment : SweepKind::Optimization;
    const DemandAndCostOptions& o = options.demandAndCost;
    const std::string* const texts[] = {
        &o.meanDemand,          &o.sdDemand,       &o.leadTime,
        &o.holdingCost,         &o.penaltyCost,    &options.baseStockLevel,
        &options.orderQuantity, &options.targetP3, &options.periods};
    ValueLists lists;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        // The inputs an optimization does not use get a single 0, which keeps the product from
        // being multiplied or emptied; these zeros do not appear in the rows.
        lists[f] = kind == SweepKind::Experiment || !kInputFields[f].experimentOnly
                       ? ParseGridValues(kInputFields[f].option, *texts[f])
                       : std::vector<Real>{0};
    }
    std::vector<Scenario> scenarios;
    if (options.scenarios.empty()) {
        AppendProduct(lists, kind, scenarios);
    } else {
        for (const auto& row : ScenarioFileRows(options.scenarios, kind)) {
            ValueLists rowLists = lists;
            for (const auto& [field, value] : row) rowLists[field] = {value};
            AppendProduct(rowLists, kind, scenarios);
        }
    }
    // Reached with a scenario file that has no rows, for example a CSV header alone.
    if (scenarios.empty()) throw CLI::ValidationError("the sweep has no scenario");
    return scenarios;
}

// The ending is matched in lower case only and needs a name before it, so ".csv" alone has no
// format. The callers turn the empty result into an error that names their own option.
std::optional<RowFormat> FormatOfPath(const std::string& path) {
    const auto endsWith = [&](const std::string& suffix) {
        return path.size() > suffix.size() &&
               path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (endsWith(".csv")) return RowFormat::Csv;
    if (endsWith(".jsonl")) return RowFormat::JsonLines;
    return std::nullopt;
}

// Computes one scenario without writing anything. Inputs that fail validation give an outcome with
// the refusal set and no results, which ScenarioRow still turns into a row, so one bad combination
// does not end the sweep. The time is taken in either case.
ScenarioOutcome RunScenario(const Scenario& scenario, const std::atomic<bool>* stop) {
    const auto start = std::chrono::steady_clock::now();
    ScenarioOutcome outcome;
    if (scenario.kind == SweepKind::Experiment) {
        const Real periods = scenario.periods;
        // The negated range test also refuses NaN. It has to pass before the periods are cast to
        // an integer below.
        if (!(periods >= 1 && periods <= kMaxPeriods && periods == std::trunc(periods))) {
            outcome.refusal = "The periods must be a whole number from 1 to 10000000.";
        } else {
            outcome.refusal = ValidateExperimentInputs(scenario.inputs);
        }
        if (!outcome.refusal) {
            outcome.experiment =
                RunExperimentPeriods(scenario.inputs, static_cast<std::int64_t>(periods), stop);
        }
    } else {
        outcome.refusal = ValidateOptimizationInputs(scenario.inputs);
        if (!outcome.refusal) {
            OptimizationCallbacks callbacks;
            callbacks.stop = stop;
            OptimizationLevers levers;
            // Scenarios already run side by side under --jobs, so the optimizer is told not to use
            // two threads for each.
            levers.twoThreads = false;
            outcome.optimization = RunOptimization(scenario.inputs, callbacks, levers);
        }
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

// The columns follow the order of RowPrefix and ScenarioRow. FinishedRows compares this text with
// the first line of an existing file, so renaming or moving a column keeps older files from being
// resumed.
std::string CsvHeader(SweepKind kind) {
    std::string header = "scenario";
    for (const InputField& field : kInputFields) {
        if (kind == SweepKind::Experiment || !field.experimentOnly)
            header += std::string(",") + field.column;
    }
    for (PolicyKind policy : kPolicies) {
        if (kind == SweepKind::Experiment) {
            for (const char* field : kStateFields)
                header += std::string(",") + PolicyName(policy) + "." + field;
        } else {
            for (const char* field : kPolicyFields)
                header += std::string(",") + PolicyName(policy) + "." + field;
        }
    }
    return header + ",error,seconds\n";
}

// The part of a row that depends on the scenario alone, not on its outcome. ScenarioRow starts
// with it, and FinishedRows builds it again to tell whether a stored row belongs to this sweep, so
// equal inputs must give exactly the same text every time.
std::string RowPrefix(RowFormat format, const Scenario& scenario) {
    const ModelInputs& in = scenario.inputs;
    const std::string number = std::to_string(scenario.number);
    const bool experiment = scenario.kind == SweepKind::Experiment;
    if (format == RowFormat::JsonLines) {
        std::string prefix = "{\"scenario\": " + number + ", \"inputs\": " + InputsJson(in);
        if (experiment) {
            prefix += ", \"baseStock\": " + JsonNumber(in.baseStockLevel) +
                      ", \"orderQuantity\": " + JsonNumber(in.orderQuantity) +
                      ", \"targetP3\": " + JsonNumber(in.targetP3) +
                      ", \"periods\": " + JsonNumber(scenario.periods);
        }
        return prefix;
    }
    // The comma at the end closes the last number, so a row with 100 there does not pass for one
    // with 10.
    std::string prefix = number + "," + JsonNumber(in.meanDemand) + "," + JsonNumber(in.sdDemand) +
                         "," + JsonNumber(in.leadTime) + "," + JsonNumber(in.holdingCost) + "," +
                         JsonNumber(in.penaltyCost) + ",";
    if (experiment) {
        prefix += JsonNumber(in.baseStockLevel) + "," + JsonNumber(in.orderQuantity) + "," +
                  JsonNumber(in.targetP3) + "," + JsonNumber(scenario.periods) + ",";
    }
    return prefix;
}

std::string ScenarioRow(RowFormat format, const Scenario& scenario,
                        const ScenarioOutcome& outcome) {
    // A row has one error: the refusal if there is one, else the optimization's fault, else the
    // experiment's.
    std::optional<std::string> error = outcome.refusal;
    if (!error) error = outcome.optimization.fault;
    if (!error && outcome.experiment) error = outcome.experiment->fault;
    std::string row = RowPrefix(format, scenario);
    if (format == RowFormat::JsonLines) {
        if (outcome.experiment) {
            for (PolicyKind kind : kPolicies) {
                row += ", " + JsonString(PolicyName(kind)) + ": {" +
                       PolicyStateJsonFields(outcome.experiment->experiment.policy(kind),
                                             outcome.experiment->averages[PolicyIndex(kind)]) +
                       "}";
            }
        }
        // A policy without a result is simply absent from the JSON object, whereas the CSV below
        // has to keep its columns.
        for (const PolicyResult& r : outcome.optimization.results) {
            row += ", " + JsonString(PolicyName(r.kind)) + ": " + PolicyResultJson(r);
        }
        row += ", \"error\": " + (error ? JsonString(*error) : std::string("null"));
        return row + ", \"seconds\": " + SecondsText(outcome.seconds) + "}\n";
    }
    for (PolicyKind kind : kPolicies) {
        if (scenario.kind == SweepKind::Experiment) {
            if (!outcome.experiment) {
                // Every cell is followed by a comma, so this many commas are this many empty
                // cells, and the columns after them stay in place.
                row += std::string(std::size(kStateFields), ',');
                continue;
            }
            const PolicyState& s = outcome.experiment->experiment.policy(kind);
            const AverageTexts& shown = outcome.experiment->averages[PolicyIndex(kind)];
            for (const std::string& cell :
                 {JsonNumber(s.onHand), JsonNumber(s.inventoryPosition), JsonNumber(s.costSum),
                  JsonNumber(s.inventorySum), JsonNumber(s.lostSum), JsonNumber(s.demandSum),
                  JsonNumber(s.orderSum), JsonNumber(s.orderSumSq), JsonNumber(s.orderCount),
                  JsonNumber(s.period), CsvField(shown.averageCosts),
                  CsvField(shown.averageInventory), CsvField(shown.satisfiedDemand),
                  CsvField(shown.orderVolatility)}) {
                row += cell + ",";
            }
            continue;
        }
        const auto& results = outcome.optimization.results;
        // Looked up by kind, since the results may lack a policy.
        const auto found = std::find_if(results.begin(), results.end(),
                                        [kind](const PolicyResult& r) { return r.kind == kind; });
        if (found == results.end()) {
            row += std::string(std::size(kPolicyFields), ',');
            continue;
        }
        const PolicyResult& r = *found;
        for (const std::string& cell :
             {JsonNumber(r.parameter), JsonNumber(r.costs), JsonNumber(r.inventory),
              JsonNumber(r.p3), JsonNumber(r.orderVolatility), CsvField(r.parameterText),
              CsvField(r.costsText), CsvField(r.inventoryText), CsvField(r.p3Text),
              CsvField(r.volatilityText), std::to_string(r.evaluationRuns), CsvField(r.note)}) {
            row += cell + ",";
        }
    }
    // CsvField turns line breaks in the error into blanks, which keeps the row on the one line
    // that FinishedRows and Finish expect.
    return row + CsvField(error.value_or("")) + "," + SecondsText(outcome.seconds) + "\n";
}

// Reads the scenario number back from the start of a row: 12 from "12,100," and 7 from
// {"scenario": 7,. The CSV header starts with a letter and gives nothing, which is how Finish
// tells it from the rows. The JSON key must match RowPrefix to the blank.
std::optional<std::size_t> RowNumber(RowFormat format, const std::string& line) {
    std::size_t at = 0;
    if (format == RowFormat::JsonLines) {
        const std::string key = "{\"scenario\": ";
        if (line.compare(0, key.size(), key) != 0) return std::nullopt;
        at = key.size();
    }
    std::size_t number = 0;
    const std::size_t begin = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
        number = number * 10 + static_cast<std::size_t>(line[at] - '0');
        ++at;
    }
    if (at == begin || number == 0) return std::nullopt;
    return number;
}

// Collects the complete rows of an earlier run by scenario number. A row that reports an error
// counts as finished as well, so resuming does not run that scenario again.
std::map<std::size_t, std::string> FinishedRows(RowFormat format, const std::string& path,
                                                const std::vector<Scenario>& scenarios) {
    std::map<std::size_t, std::string> kept;
    std::ifstream in(path, std::ios::binary);
    // No file yet means nothing is finished, so --resume also works for the first run.
    if (!in) return kept;
    std::stringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    std::size_t begin = 0;
    bool first = true;
    while (true) {
        const std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) break;  // a line without its newline was cut short
        const std::string line = text.substr(begin, end + 1 - begin);
        begin = end + 1;
        if (first && format == RowFormat::Csv) {
            first = false;
            if (line != CsvHeader(scenarios.front().kind)) {
                throw CLI::ValidationError("--resume", path + " has another header");
            }
            continue;
        }
        first = false;
        const auto number = RowNumber(format, line);
        if (!number) continue;
        // The number alone is not enough, because a changed grid renumbers the scenarios. With
        // means 25,50 and deviation 10, row 2 is (50, 10); after adding deviation 20, scenario 2
        // is (25, 20) and the old row is refused. Adding a mean at the end leaves the old rows
        // valid. The bound is tested first to keep the index in range.
        if (*number > scenarios.size() ||
            line.rfind(RowPrefix(format, scenarios[*number - 1]), 0) != 0) {
            throw CLI::ValidationError(
                "--resume",
                path + " holds rows of another sweep (scenario " + std::to_string(*number) + ")");
        }
        kept[*number] = line;
    }
    return kept;
}

// Opens the output and makes sure a CSV starts with its header. Without resume an existing file is
// emptied here, so whatever is wanted from it must have been read before.
RowSink::RowSink(const std::string& path, RowFormat format, SweepKind kind, bool resume)
    : path_(path), format_(format), kind_(kind) {
    if (path_.empty()) {
        fd_ = STDOUT_FILENO;
        if (format_ == RowFormat::Csv) WriteAll(fd_, CsvHeader(kind_), "standard output");
        return;
    }
    // In append mode every write lands at the current end of the file, also after the cut below
    // shortens it.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (resume ? 0 : O_TRUNC),
                 0644);
    if (fd_ < 0) {
        throw CLI::ValidationError("--output", path_ + ": " + std::strerror(errno));
    }
    if (resume) {
        // Keeps the whole lines; a line a killed sweep left without its newline goes.
        std::ifstream in(path_, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        const std::string text = content.str();
        const std::size_t end = text.rfind('\n');
        // Length up to and including the last newline: of "ab\ncd" 3 bytes stay and 2 go. Without
        // any newline nothing stays, and the header is written anew below.
        const std::size_t whole = end == std::string::npos ? 0 : end + 1;
        if (whole != text.size() && ::ftruncate(fd_, static_cast<off_t>(whole)) != 0) {
            throw CLI::ValidationError("--output", path_ + ": " + std::strerror(errno));
        }
        if (whole > 0) return;
    }
    if (format_ == RowFormat::Csv) WriteAll(fd_, CsvHeader(kind_), path_);
}

// Rows still held back for standard output are not written here; that is left to Finish.
RowSink::~RowSink() {
    if (fd_ >= 0 && fd_ != STDOUT_FILENO) ::close(fd_);
}

// A file gets each row as soon as it is ready, in any order, so that a sweep cut short can be
// resumed; Finish sorts them. Standard output cannot be sorted afterwards, so a row waits until
// all lower numbers are out: with 1 due next, rows 2 and 3 are held until 1 arrives, then all
// three go. The held rows are changed without a lock here, so calls must not overlap.
void RowSink::Write(std::size_t number, const std::string& row) {
    if (fd_ != STDOUT_FILENO) {
        WriteAll(fd_, row, path_);
        return;
    }
    held_[number] = row;
    while (!held_.empty() && held_.begin()->first == nextNumber_) {
        WriteAll(fd_, held_.begin()->second, "standard output");
        held_.erase(held_.begin());
        ++nextNumber_;
    }
}

void RowSink::Finish() {
    if (fd_ == STDOUT_FILENO) {
        // Rows may be left when a lower number never came; they go out in ascending order with the
        // gap.
        for (const auto& [number, row] : held_) WriteAll(fd_, row, "standard output");
        held_.clear();
        return;
    }
    // Reads the whole file back, kept and new rows alike, and sorts it by number through the map.
    // If a number occurs twice, the later row stays.
    std::map<std::size_t, std::string> rows;
    std::ifstream in(path_, std::ios::binary);
    std::string line;
    std::string header;
    while (std::getline(in, line)) {
        line += '\n';
        if (const auto number = RowNumber(format_, line)) {
            rows[*number] = line;
        } else if (header.empty() && format_ == RowFormat::Csv) {
            header = line;
        }
    }
    in.close();
    // Written beside the output, so that the rename stays within one file system and replaces the
    // file in one step. If writing fails, WriteAll throws before the rename and the unsorted rows
    // are still there.
    const std::string temporary = path_ + ".part";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw CLI::ValidationError("--output", temporary + ": " + std::strerror(errno));
    std::string text = header;
    for (const auto& [number, row] : rows) text += row;
    WriteAll(fd, text, temporary);
    ::close(fd);
    // From here the path names the new file while fd_ still refers to the replaced one, so no row
    // may be written after Finish.
    if (::rename(temporary.c_str(), path_.c_str()) != 0) {
        throw CLI::ValidationError("--output", path_ + ": " + std::strerror(errno));
    }
}

namespace {

// Titles for the axis and the panels, in the order of the first five entries of kInputFields.
const char* const kInputSymbols[] = {"E[D]", "s(D)", "L", "h", "p"};

// Whether --plot can be drawn for the sweep, and along which inputs.
void CheckPlot(const SweepOptions& options, PreparedSweep& sweep) {
#ifndef QUENDAR_HAS_PLOT
    throw CLI::ValidationError("--plot", "this build has no Qt Charts to draw with");
#endif
    const std::string& path = options.plot;
    const auto endsWith = [&](const std::string& suffix) {
        return path.size() > suffix.size() &&
               path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (!endsWith(".svg") && !endsWith(".png")) {
        throw CLI::ValidationError("--plot", "'" + path + "' must end in .svg or .png");
    }
    // The drawing needs optimal costs, which an experiment does not have, and inputs that vary
    // along a grid, which the rows of a file need not form.
    if (options.experiment || !options.scenarios.empty()) {
        throw CLI::ValidationError("--plot", "draws the optimization of a grid of inputs");
    }
    const DemandAndCostOptions& o = options.demandAndCost;
    const std::string* const texts[] = {&o.meanDemand, &o.sdDemand, &o.leadTime, &o.holdingCost,
                                        &o.penaltyCost};
    std::vector<int> swept;
    for (int f = 0; f < 5; ++f) {
        // The first five inputs are those an optimization uses; one with more than a single value
        // counts as swept.
        if (ParseGridValues(kInputFields[f].option, *texts[f]).size() > 1) swept.push_back(f);
    }
    if (swept.empty() || swept.size() > 2) {
        throw CLI::ValidationError("--plot", "needs one or two inputs with several values");
    }
    // The swept input that comes first in kInputFields runs along the axis, whatever the order on
    // the command line. With --lead-time 1,2,4 --mean 25:200:25 the axis is the mean, with 8
    // values, and the lead time makes 3 panels.
    sweep.plotX = swept[0];
    if (swept.size() == 2) sweep.plotPanels = swept[1];
    // Tries the path now, since the drawing is made only after the scenarios have run. Append mode
    // leaves an existing file as it is, and a file created by the attempt is removed again.
    const bool existed = ::access(path.c_str(), F_OK) == 0;
    if (FILE* file = std::fopen(path.c_str(), "a")) {
        std::fclose(file);
        if (!existed) std::remove(path.c_str());
    } else {
        throw CLI::ValidationError("--plot", path + ": " + std::strerror(errno));
    }
}

// The cells of a CSV line, quotes taken off.
std::vector<std::string> CsvCells(const std::string& line) {
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside quotes a doubled quote stands for one quote and is tested before the single quote
        // that opens or closes. The text "a,""b""" is therefore one cell, a,"b", with its comma
        // kept.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            cells.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            cells.emplace_back();
        } else if (c != '\n') {
            cells.back() += c;
        }
    }
    return cells;
}

// A policy's optimal cost in a row; nothing when the scenario has none.
std::optional<double> RowCosts(RowFormat format, const std::string& row, PolicyKind kind) {
    std::string text;
    if (format == RowFormat::JsonLines) {
        const std::size_t object = row.find("\"" + std::string(PolicyName(kind)) + "\": {");
        if (object == std::string::npos) return std::nullopt;
        const std::size_t at = row.find("\"costs\": ", object);
        if (at == std::string::npos) return std::nullopt;
        // The name, its quotes, the colon and the blank take 9 characters; the value runs from
        // there to the next comma.
        text = row.substr(at + 9, row.find(',', at) - at - 9);
    } else {
        const std::vector<std::string> cells = CsvCells(row);
        // Counted from 0: the scenario number and five inputs fill columns 0 to 5, then each
        // policy has 12, with the costs second. The policy with index 1 has them in 6 + 12 + 1 =
        // 19. This holds for optimization rows only, which CheckPlot ensures.
        const std::size_t column = 6 + std::size(kPolicyFields) * PolicyIndex(kind) + 1;
        if (column >= cells.size()) return std::nullopt;
        text = cells[column];
    }
    if (!IsWholeNumber(text)) return std::nullopt;
    return static_cast<double>(ReadNumber(text));
}

// Valid for indexes 0 to 4, the inputs CheckPlot can choose.
Real InputValue(const Scenario& s, int field) {
    const Real values[] = {s.inputs.meanDemand, s.inputs.sdDemand, s.inputs.leadTime,
                           s.inputs.holdingCost, s.inputs.penaltyCost};
    return values[field];
}

}  // namespace

// Draws from the finished row texts and not from outcomes in memory, so rows kept by --resume are
// plotted like new ones. The map has to hold both, keyed by scenario number.
void PlotSweep(const SweepOptions& options, const PreparedSweep& sweep,
               const std::map<std::size_t, std::string>& rows) {
#ifdef QUENDAR_HAS_PLOT
    if (options.plot.empty()) return;
    plot::SweepPlot drawing;
    drawing.xTitle = kInputSymbols[sweep.plotX];
    drawing.yTitle = "Optimal costs";
    std::map<Real, std::size_t> panelOf;
    for (const Scenario& s : sweep.scenarios) {
        // Without a second swept input every scenario shares the key 0 and so a single panel.
        const Real panelValue = sweep.plotPanels < 0 ? 0 : InputValue(s, sweep.plotPanels);
        if (!panelOf.count(panelValue)) {
            panelOf[panelValue] = drawing.panels.size();
            plot::PlotPanel panel;
            if (sweep.plotPanels >= 0) {
                panel.title =
                    std::string(kInputSymbols[sweep.plotPanels]) + " = " + JsonNumber(panelValue);
            }
            // All policies get a line at once, in the order of kPolicies, because the points below
            // are added by PolicyIndex; a policy without costs keeps an empty line.
            for (PolicyKind kind : kPolicies) panel.lines.push_back({PolicyName(kind), {}});
            drawing.panels.push_back(panel);
        }
        const auto row = rows.find(s.number);
        // A scenario that has no row adds no point, though its panel exists by now.
        if (row == rows.end()) continue;
        for (PolicyKind kind : kPolicies) {
            if (const auto costs = RowCosts(sweep.format, row->second, kind)) {
                drawing.panels[panelOf[panelValue]].lines[PolicyIndex(kind)].points.emplace_back(
                    static_cast<double>(InputValue(s, sweep.plotX)), *costs);
            }
        }
    }
    const std::string error = plot::DrawSweepPlot(drawing, options.plot);
    if (!error.empty()) throw CLI::ValidationError("--plot", error);
#else
    (void)options;
    (void)sweep;
    (void)rows;
#endif
}

// Does all the checking before any scenario runs. The scenarios must be built first: the plot
// check, the resumed rows and the list of work all depend on them.
PreparedSweep PrepareSweep(const SweepOptions& options) {
    PreparedSweep sweep;
    sweep.scenarios = SweepScenarios(options);
    std::optional<RowFormat> format = RowFormat::Csv;
    if (!options.output.empty()) format = FormatOfPath(options.output);
    if (!format) {
        throw CLI::ValidationError("--output",
                                   "'" + options.output + "' must end in .csv or .jsonl");
    }
    sweep.format = *format;
    if (options.resume && options.output.empty()) {
        throw CLI::ValidationError("--resume", "needs --output");
    }
    if (!options.plot.empty()) CheckPlot(options, sweep);
    if (options.resume)
        sweep.finished = FinishedRows(sweep.format, options.output, sweep.scenarios);
    for (const Scenario& s : sweep.scenarios) {
        // These are pointers into sweep.scenarios. Moving the sweep keeps them valid, but adding
        // scenarios later could not be done without rebuilding the list, and a copy of the sweep
        // would still point into the original.
        if (!sweep.finished.count(s.number)) sweep.todo.push_back(&s);
    }
    if (options.resume) {
        std::cerr << "Resuming: " << sweep.finished.size() << " of " << sweep.scenarios.size()
                  << " scenarios done, " << sweep.todo.size() << " to run." << std::endl;
    }
    return sweep;
}

}  // namespace quendar::cli
