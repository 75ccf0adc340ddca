#include "sweep/rows.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/json_reader.h"
#include "common/json_writer.h"
#include "common/number_text.h"
#include "report/demand_output.h"
#include "report/experiment_output.h"
#include "report/optimal_output.h"
#include "report/optimization_json.h"
#include "report/result_texts.h"

namespace quendar {
namespace {

// A CSV field on one line: as it is, or quoted when it holds a separator, a quote or a blank at
// either end; a line break becomes a blank, so that every row stays one line.
std::string CsvField(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    const bool quote = text.find_first_of(",\"") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return text;
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// The cells of a CSV line, quotes taken off.
std::vector<std::string> CsvCells(const std::string& line) {
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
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

const char* const kResultColumns[] = {
    "parameter",       "costs",          "inventory",      "p3",
    "orderVolatility", "parameterText",  "costsText",      "inventoryText",
    "p3Text",          "volatilityText", "evaluationRuns", "note"};

const char* const kStateColumns[] = {"onHand",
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

std::vector<std::string> ResultCells(const PolicyResult& r) {
    const PolicyResultTexts texts = ResultTexts(r);
    return {json::Number(r.parameter),
            json::Number(r.costs),
            json::Number(r.inventory),
            json::Number(r.p3),
            json::Number(r.orderVolatility),
            CsvField(texts.parameter),
            CsvField(texts.costs),
            CsvField(texts.inventory),
            CsvField(texts.p3),
            CsvField(texts.volatility),
            std::to_string(r.evaluationRuns),
            CsvField(r.note)};
}

// The optimum's columns: its cost and bounds and the error estimate of a discretization, each
// policy's gap from its simulated and from its exact cost, the capped base-stock policy's
// parameters, cost and gap, and why there is no optimum.
const char* const kOptimalColumns[] = {"optimal.costs", "optimal.lower", "optimal.upper",
                                       "optimal.errorEstimate"};
const char* const kGapColumns[] = {"gapPercent", "exactCosts", "exactGapPercent"};
const char* const kCappedColumns[] = {"CBS.S", "CBS.r", "CBS.costs", "CBS.gapPercent"};

std::string OptionalCell(const std::optional<Real>& x) { return x ? json::Number(*x) : ""; }

std::string OptimalHeader() {
    std::string header;
    for (const char* column : kOptimalColumns) header.append(",").append(column);
    for (PolicyKind policy : kPolicies)
        for (const char* column : kGapColumns)
            header.append(",").append(PolicyName(policy)).append(".").append(column);
    for (const char* column : kCappedColumns) header.append(",").append(column);
    return header + ",optimal.error";
}

const PolicyGap* GapNamed(const OptimalOutcome& o, const std::string& name) {
    for (const PolicyGap& gap : o.policies)
        if (gap.name == name) return &gap;
    return nullptr;
}

std::string OptimalCells(const ScenarioOutcome& outcome) {
    std::vector<std::string> cells;
    if (const auto& o = outcome.optimal) {
        const OptimalPolicyResult& r = o->optimal;
        cells = {json::Number(r.costs), json::Number(r.lower), json::Number(r.upper),
                 r.discretization ? json::Number(r.discretization->errorEstimate) : ""};
        for (PolicyKind policy : kPolicies) {
            const PolicyGap* gap = GapNamed(*o, PolicyName(policy));
            cells.push_back(gap ? OptionalCell(gap->gapPercent) : "");
            cells.push_back(gap && gap->exact ? json::Number(gap->exact->costs) : "");
            cells.push_back(gap ? OptionalCell(gap->exactGapPercent) : "");
        }
        const PolicyGap* capped = GapNamed(*o, "CBS");
        if (capped && capped->exact && capped->exact->parameters.size() == 2) {
            cells.push_back(json::Number(capped->exact->parameters[0].value));
            cells.push_back(json::Number(capped->exact->parameters[1].value));
            cells.push_back(json::Number(capped->exact->costs));
            cells.push_back(OptionalCell(capped->exactGapPercent));
        } else {
            cells.insert(cells.end(), std::size(kCappedColumns), "");
        }
    } else {
        cells.assign(std::size(kOptimalColumns) + kPolicyCount * std::size(kGapColumns) +
                         std::size(kCappedColumns),
                     "");
    }
    cells.push_back(CsvField(outcome.optimalError.value_or("")));
    std::string text;
    for (const std::string& cell : cells) text.append(cell).append(",");
    return text;
}

std::vector<std::string> StateCells(const PolicyState& s, const AverageTexts& shown) {
    return {json::Number(s.onHand),          json::Number(s.inventoryPosition),
            json::Number(s.costSum),         json::Number(s.inventorySum),
            json::Number(s.lostSum),         json::Number(s.demandSum),
            json::Number(s.orderSum),        json::Number(s.orderSumSq),
            json::Number(s.orderCount),      json::Number(s.period),
            CsvField(shown.averageCosts),    CsvField(shown.averageInventory),
            CsvField(shown.satisfiedDemand), CsvField(shown.orderVolatility)};
}

const PolicyResult* ResultOf(const OptimizationOutcome& outcome, PolicyKind kind) {
    const auto found = std::find_if(outcome.results.begin(), outcome.results.end(),
                                    [kind](const PolicyResult& r) { return r.kind == kind; });
    return found == outcome.results.end() ? nullptr : &*found;
}

// The members a JSON Lines row starts with: its number and inputs, the demand's distribution
// unless it is the two-moment fit, and the experiment's inputs beside the optimization's.
json::Members PrefixMembers(const SweepScenario& scenario) {
    json::Members members;
    members.Add("scenario", std::to_string(scenario.number))
        .Add("inputs", InputsJson(scenario.inputs, kOptimizationFields).Inline());
    if (const auto demand = DemandJson(scenario.inputs)) members.Add("demand", *demand);
    for (const InputFieldInfo& info : kInputFields) {
        if (IsSweepInput(info.field, scenario.kind) && !info.optimizationInput)
            members.AddNumber(info.key, InputOf(scenario, info.field));
    }
    return members;
}

std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

}  // namespace

std::string CsvHeader(const RowLayout& layout) {
    const SweepKind kind = layout.kind;
    std::string header = "scenario";
    if (layout.demandColumn) header += ",demand";
    for (const InputFieldInfo& info : kInputFields) {
        if (IsSweepInput(info.field, kind)) header += std::string(",") + info.key;
    }
    for (PolicyKind policy : kPolicies) {
        if (kind == SweepKind::Experiment) {
            for (const char* column : kStateColumns)
                header += std::string(",") + PolicyName(policy) + "." + column;
        } else {
            for (const char* column : kResultColumns)
                header += std::string(",") + PolicyName(policy) + "." + column;
        }
    }
    if (layout.optimal) header += OptimalHeader();
    return header + ",error,seconds\n";
}

std::string RowPrefix(const RowLayout& layout, const SweepScenario& scenario) {
    if (layout.format == RowFormat::JsonLines) {
        std::string prefix = "{";
        prefix += PrefixMembers(scenario).Bare();
        return prefix;
    }
    std::string prefix = std::to_string(scenario.number) + ",";
    if (layout.demandColumn)
        prefix += std::string(DemandInfo(scenario.inputs.demand.kind).name) + ",";
    for (const InputFieldInfo& info : kInputFields) {
        if (IsSweepInput(info.field, scenario.kind))
            prefix += json::Number(InputOf(scenario, info.field)) + ",";
    }
    return prefix;
}

std::string ScenarioRow(const RowLayout& layout, const SweepScenario& scenario,
                        const ScenarioOutcome& outcome) {
    const RowFormat format = layout.format;
    std::optional<std::string> error = outcome.refusal;
    if (!error) error = outcome.optimization.fault;
    if (!error && outcome.experiment) error = outcome.experiment->fault;
    if (format == RowFormat::JsonLines) {
        json::Members row = PrefixMembers(scenario);
        if (outcome.experiment) {
            for (PolicyKind kind : kPolicies) {
                row.Add(PolicyName(kind),
                        PolicyStateJson(outcome.experiment->experiment.policy(kind),
                                        outcome.experiment->averages[PolicyIndex(kind)])
                            .Inline());
            }
        }
        for (const PolicyResult& r : outcome.optimization.results) {
            row.Add(PolicyName(r.kind), PolicyResultJson(r, false));
        }
        if (layout.optimal) {
            if (outcome.optimal) {
                json::Members gaps;
                for (const PolicyGap& gap : outcome.optimal->policies)
                    gaps.Add(gap.name, PolicyGapJson(gap));
                row.Add("optimal", OptimalJson(outcome.optimal->optimal))
                    .Add("gaps", gaps.Inline());
            }
            row.Add("optimalError", outcome.optimalError ? json::String(*outcome.optimalError)
                                                         : std::string(json::kNull));
        }
        row.Add("error", error ? json::String(*error) : std::string(json::kNull))
            .Add("seconds", SecondsText(outcome.seconds));
        return row.Inline() + "\n";
    }
    std::string row = RowPrefix(layout, scenario);
    for (PolicyKind kind : kPolicies) {
        std::vector<std::string> cells;
        if (scenario.kind == SweepKind::Experiment) {
            if (outcome.experiment) {
                cells = StateCells(outcome.experiment->experiment.policy(kind),
                                   outcome.experiment->averages[PolicyIndex(kind)]);
            } else {
                cells.assign(std::size(kStateColumns), "");
            }
        } else if (const PolicyResult* r = ResultOf(outcome.optimization, kind)) {
            cells = ResultCells(*r);
        } else {
            cells.assign(std::size(kResultColumns), "");
        }
        for (const std::string& cell : cells) row += cell + ",";
    }
    if (layout.optimal) row += OptimalCells(outcome);
    return row + CsvField(error.value_or("")) + "," + SecondsText(outcome.seconds) + "\n";
}

std::optional<std::size_t> RowNumber(RowFormat format, const std::string& line) {
    if (format == RowFormat::JsonLines) {
        // A whole JSON object whose first member is the scenario's number.
        const json::Reading reading = json::Parse(line);
        if (!reading.value || !reading.value->IsObject() || reading.value->members.empty())
            return std::nullopt;
        const auto& [name, value] = reading.value->members.front();
        if (name != "scenario" || !value.IsNumber() || !(value.number >= 1) ||
            value.text.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        return static_cast<std::size_t>(value.number);
    }
    std::size_t at = 0;
    std::size_t number = 0;
    const std::size_t begin = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
        number = number * 10 + static_cast<std::size_t>(line[at] - '0');
        ++at;
    }
    if (at == begin || number == 0) return std::nullopt;
    return number;
}

std::map<std::size_t, std::string> FinishedRows(const RowLayout& layout, const std::string& path,
                                                const std::vector<SweepScenario>& scenarios) {
    const RowFormat format = layout.format;
    std::map<std::size_t, std::string> kept;
    std::ifstream in(path, std::ios::binary);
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
            if (line != CsvHeader(layout)) {
                throw SweepRefused("--resume", path + " has another header");
            }
            continue;
        }
        first = false;
        const auto number = RowNumber(format, line);
        if (!number) continue;
        if (*number > scenarios.size() ||
            line.rfind(RowPrefix(layout, scenarios[*number - 1]), 0) != 0) {
            throw SweepRefused("--resume", path + " holds rows of another sweep (scenario " +
                                               std::to_string(*number) + ")");
        }
        kept[*number] = line;
    }
    return kept;
}

PerPolicy<std::optional<Real>> OptimalCosts(const ScenarioOutcome& outcome) {
    PerPolicy<std::optional<Real>> costs;
    for (const PolicyResult& r : outcome.optimization.results) costs[PolicyIndex(r.kind)] = r.costs;
    return costs;
}

PerPolicy<std::optional<Real>> OptimalCosts(const RowLayout& layout, const std::string& row) {
    PerPolicy<std::optional<Real>> costs;
    if (layout.format == RowFormat::JsonLines) {
        const json::Reading reading = json::Parse(row);
        if (!reading.value) return costs;
        for (PolicyKind policy : kPolicies) {
            const json::Value* result = reading.value->Find(PolicyName(policy));
            const json::Value* value = result ? result->Find("costs") : nullptr;
            if (value && value->IsNumber()) costs[PolicyIndex(policy)] = value->number;
        }
        return costs;
    }
    const std::vector<std::string> header = CsvCells(CsvHeader(layout));
    const std::vector<std::string> cells = CsvCells(row);
    for (PolicyKind policy : kPolicies) {
        const auto column =
            std::find(header.begin(), header.end(), std::string(PolicyName(policy)) + ".costs");
        const auto at = static_cast<std::size_t>(column - header.begin());
        if (column == header.end() || at >= cells.size() || !IsWholeNumber(cells[at])) continue;
        costs[PolicyIndex(policy)] = ReadNumber(cells[at]);
    }
    return costs;
}

}  // namespace quendar
