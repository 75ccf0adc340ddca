#include "report/optimization_text.h"

#include <algorithm>
#include <sstream>

#include "common/json_writer.h"
#include "common/number_text.h"
#include "model/policy_kind.h"
#include "optimization/evaluation.h"
#include "optimization/search_point.h"
#include "report/result_texts.h"
#include "report/trace_csv.h"

namespace quendar {
namespace {

std::string Padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string PolicyColumn(PolicyKind kind) {
    std::string name = PolicyName(kind);
    name.resize(6, ' ');
    return name;
}

std::string Fixed(Real x, int decimals) { return FormatFigure(x, 0, decimals); }

int ParameterDecimals(PolicyKind kind) {
    return Policy(kind).parameterKind == ParameterKind::Probability ? 3 : 2;
}

}  // namespace

std::string ResultTableHeader() {
    return "Policy  Parameter     Costs  Inventory     P3  Order volatility\n";
}

std::string ResultTableRow(const PolicyResult& result) {
    const PolicyResultTexts texts = ResultTexts(result);
    std::string row = PolicyColumn(result.kind) + "  " + Padded(texts.parameter, 9) + "  " +
                      Padded(texts.costs, 8) + "  " + Padded(texts.inventory, 9) + "  " +
                      Padded(texts.p3, 5) + "  " + Padded(texts.volatility, 16);
    if (!result.note.empty()) row += "  (" + result.note + ")";
    return row + "\n";
}

std::string PrecisionText(const OptimizationOutcome& outcome) {
    if (outcome.results.empty() || outcome.results.front().precision.batchCosts.empty()) return {};
    std::ostringstream out;
    out << "\n95 % intervals by batch means (" << kRunBatches << " batches of "
        << outcome.results.front().precision.batchLength << " periods):\n";
    for (const PolicyResult& r : outcome.results) {
        const ResultPrecision& p = r.precision;
        out << PolicyColumn(r.kind) << "  costs " << IntervalText(p.costs, 2) << ", inventory "
            << IntervalText(p.inventory, 2) << ", P3 " << IntervalText(p.p3, 3) << ", fill rate "
            << IntervalText(p.fillRate, 3);
        if (p.orderVolatility) out << ", volatility " << IntervalText(p.orderVolatility, 2);
        for (const auto* interval : {&p.costs, &p.inventory, &p.p3, &p.fillRate}) {
            if (*interval && (*interval)->merged) {
                out << " (batches merged: correlated)";
                break;
            }
        }
        out << "\n";
    }
    for (const PolicyComparison& c : outcome.comparisons) out << c.text << "\n";
    // Once every policy searched by cost has its result: the room to round each parameter.
    std::vector<std::string> ranges;
    for (PolicyKind kind : kPolicies) {
        if (!SearchedByCost(kind)) continue;
        const auto result = std::find_if(outcome.results.begin(), outcome.results.end(),
                                         [kind](const PolicyResult& r) { return r.kind == kind; });
        if (result == outcome.results.end()) return out.str();
        ranges.push_back(std::string(ParameterName(kind)) + " " + Fixed(result->nearOptimalLow, 2) +
                         " to " + Fixed(result->nearOptimalHigh, 2));
    }
    out << "Within 1 % of the least cost (evaluated points): ";
    for (std::size_t i = 0; i < ranges.size(); ++i) out << (i ? ", " : "") << ranges[i];
    out << "\n";
    return out.str();
}

std::string CostGridText(const CostGridOutcome& outcome) {
    if (outcome.grids.empty()) return {};
    std::string text = "\nCost grid of " + std::to_string(outcome.intervals + 1) +
                       " points from the lowest to the highest evaluated point of each search:\n";
    for (const CostGrid& grid : outcome.grids) {
        const char* name = ParameterName(grid.kind);
        const SearchPoint& first = grid.points.front();
        const SearchPoint& last = grid.points.back();
        const SearchPoint* least = LeastPoint(grid.points);
        text += PolicyColumn(grid.kind) + "  " + name + " " + Fixed(first.parameter, 2) + " to " +
                Fixed(last.parameter, 2) + ": least cost " + Fixed(least->value, 2) + " at " +
                name + " " + Fixed(least->parameter, 2);
        if (grid.withinOnePercent) {
            text += "; within 1 %: " + std::string(name) + " " +
                    Fixed(grid.withinOnePercent->low, 2) + " to " +
                    Fixed(grid.withinOnePercent->high, 2);
        }
        text += "\n";
    }
    return text;
}

std::string ReplicationsText(const ReplicationOutcome& outcome) {
    if (outcome.policies.empty()) return {};
    std::string text = "\nOut-of-sample check on " + std::to_string(outcome.replications) +
                       " further demand sequences (means, 95 % intervals by Student's t over "
                       "the replications):\n";
    for (const PolicyReplications& p : outcome.policies) {
        text += PolicyColumn(p.kind) + "  " + ParameterName(p.kind) + " " +
                Fixed(p.parameter, ParameterDecimals(p.kind)) + ": costs " +
                IntervalText(p.costs, 2) + " (" + Fixed(p.optimizationCosts, 2) +
                " in the optimization), inventory " + IntervalText(p.inventory, 2) + ", P3 " +
                IntervalText(p.p3, 3) + ", fill rate " + IntervalText(p.fillRate, 3);
        if (p.orderVolatility) text += ", volatility " + IntervalText(p.orderVolatility, 2);
        text += "\n";
    }
    for (const PolicyComparison& c : outcome.comparisons) text += c.text + "\n";
    return text;
}

std::string ResultTableCsv(const std::vector<PolicyResult>& results) {
    const auto trimmed = [](const std::string& text) {
        const auto first = text.find_first_not_of(' ');
        return first == std::string::npos ? std::string() : text.substr(first);
    };
    std::string text = "Policy,Policy parameter,Costs,Inventory,P3,Order volatility\n";
    for (const PolicyResult& r : results) {
        const PolicyResultTexts texts = ResultTexts(r);
        text += PolicyName(r.kind);
        for (const std::string* cell :
             {&texts.parameter, &texts.costs, &texts.inventory, &texts.p3, &texts.volatility}) {
            text += ',';
            text += trimmed(*cell);
        }
        text += '\n';
    }
    return text;
}

std::string ResultRecordCsv(const ModelInputs& inputs, const std::vector<PolicyResult>& results,
                            bool stale) {
    const auto halfWidth = [](const std::optional<ConfidenceInterval>& interval) {
        return interval ? json::Statistic(interval->halfWidth) : std::string();
    };
    std::string text =
        "Policy,Policy parameter,Costs,Inventory,P3,Order volatility,Costs half-width,"
        "Inventory half-width,P3 half-width,Order volatility half-width,Near-optimal low,"
        "Near-optimal high,E[D],s(D),L,h,p,Demand,Stale\n";
    for (const PolicyResult& r : results) {
        const bool range = SearchedByCost(r.kind);
        const std::string cells[] = {PolicyName(r.kind),
                                     ShortestNumber(r.parameter),
                                     ShortestNumber(r.costs),
                                     ShortestNumber(r.inventory),
                                     ShortestNumber(r.p3),
                                     ShortestNumber(r.orderVolatility),
                                     halfWidth(r.precision.costs),
                                     halfWidth(r.precision.inventory),
                                     halfWidth(r.precision.p3),
                                     halfWidth(r.precision.orderVolatility),
                                     range ? ShortestNumber(r.nearOptimalLow) : std::string(),
                                     range ? ShortestNumber(r.nearOptimalHigh) : std::string(),
                                     ShortestNumber(inputs.meanDemand),
                                     ShortestNumber(inputs.sdDemand),
                                     ShortestNumber(inputs.leadTime),
                                     ShortestNumber(inputs.holdingCost),
                                     ShortestNumber(inputs.penaltyCost),
                                     DemandInfo(inputs.demand.kind).name,
                                     stale ? "yes" : "no"};
        for (const std::string& cell : cells) text += (&cell == cells ? "" : ",") + cell;
        text += '\n';
    }
    return text;
}

std::string SearchCsv(const OptimizationOutcome& outcome) {
    std::string text = "policy,parameter,value,valueIs\n";
    for (const PolicyResult& r : outcome.results) {
        for (const SearchPoint& point : r.searchPoints) {
            text += std::string(PolicyName(r.kind)) + "," + json::Number(point.parameter) + "," +
                    json::Number(point.value) + "," +
                    (SearchedByCost(r.kind) ? "cost" : "interval ratio") + "\n";
        }
    }
    return text;
}

std::string CostGridCsvRows(const CostGridOutcome& outcome) {
    std::string rows;
    for (const CostGrid& grid : outcome.grids) {
        for (const SearchPoint& point : grid.points) {
            rows += std::string(PolicyName(grid.kind)) + "," + json::Number(point.parameter) + "," +
                    json::Number(point.value) + ",grid cost\n";
        }
    }
    return rows;
}

}  // namespace quendar
