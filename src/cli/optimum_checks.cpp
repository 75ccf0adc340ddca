/*
 * Turns the outcomes of the cost grid and of the out-of-sample check into plain text, JSON and CSV
 * rows. The functions share no state: they read a finished outcome and return a string, leaving
 * the writing to the caller. The text forms round for reading and are empty when there is nothing
 * to show, while the JSON forms return a named member without the braces around it, which the
 * caller must place inside an object.
 */
#include "cli/optimum_checks.h"

#include <cstdio>

#include "cli/commands.h"
#include "common/number_text.h"
#include "model/policy_kind.h"
#include "optimization/search_point.h"

namespace quendar::cli {
namespace {

// Pads the name with spaces to six characters so that the columns after it line up; a name of two
// gets four spaces, and one longer than six would be cut.
std::string PolicyColumn(PolicyKind kind) {
    std::string name = PolicyName(kind);
    name.resize(6, ' ');
    return name;
}

std::string Fixed(Real x, int decimals) { return FormatFixed(x, 0, decimals); }

// A missing interval becomes JSON's null, so the key is present in the document whether or not the
// figure could be given.
std::string ReplicationIntervalJson(const std::optional<ConfidenceInterval>& interval) {
    if (!interval) return "null";
    return "{\"estimate\": " + StatisticNumber(interval->estimate) +
           ", \"halfWidth\": " + StatisticNumber(interval->halfWidth) + "}";
}

}  // namespace

std::string CostGridText(const CostGridOutcome& outcome) {
    if (outcome.grids.empty()) return {};
    // The outcome counts intervals, the text counts points, of which there is one more: 20
    // intervals have 21 points, both ends included.
    std::string text = "\nCost grid of " + std::to_string(outcome.intervals + 1) +
                       " points from the lowest to the highest evaluated point of each search:\n";
    for (const CostGrid& grid : outcome.grids) {
        const char* name = ParameterName(grid.kind);
        // The ends of the range are read from the first and last points, which relies on a grid
        // that is not empty and runs in ascending order of the parameter.
        const SearchPoint& first = grid.points.front();
        const SearchPoint& last = grid.points.back();
        const SearchPoint* least = LeastPoint(grid.points);
        text += PolicyColumn(grid.kind) + "  " + name + " " + Fixed(first.parameter, 2) + " to " +
                Fixed(last.parameter, 2) + ": least cost " + Fixed(least->value, 2) + " at " +
                name + " " + Fixed(least->parameter, 2);
        // The range is given when the grid has one; otherwise the line ends after the least cost.
        if (grid.withinOnePercent) {
            text += "; within 1 %: " + std::string(name) + " " +
                    Fixed(grid.withinOnePercent->low, 2) + " to " +
                    Fixed(grid.withinOnePercent->high, 2);
        }
        text += "\n";
    }
    return text;
}

std::string CostGridJson(const CostGridOutcome& outcome) {
    std::string text = "\"grid\": {\"intervals\": " + std::to_string(outcome.intervals) +
                       ", \"spans\": \"the lowest to the highest parameter the search evaluated\"";
    for (const CostGrid& grid : outcome.grids) {
        std::string points;
        for (const SearchPoint& point : grid.points) {
            // The text gathered so far tells whether a separator is due: the first pair opens with
            // "[" and later ones with ", [", giving "[1, 5], [2, 4]" for two points. The brackets
            // of the whole list are added below.
            points += (points.empty() ? "[" : ", [") + JsonNumber(point.parameter) + ", " +
                      JsonNumber(point.value) + "]";
        }
        text += ", " + JsonString(PolicyName(grid.kind)) + ": {\"points\": [" + points +
                "], \"pointsAre\": \"parameter, cost\", \"withinOnePercentOfLeastCost\": ";
        text += grid.withinOnePercent ? "[" + JsonNumber(grid.withinOnePercent->low) + ", " +
                                            JsonNumber(grid.withinOnePercent->high) + "]"
                                      : std::string("null");
        text += "}";
    }
    return text + "}";
}

std::string CostGridCsvRows(const CostGridOutcome& outcome) {
    std::string rows;
    for (const CostGrid& grid : outcome.grids) {
        for (const SearchPoint& point : grid.points) {
            // The rows carry no header, as they are appended to the search's CSV. The last column,
            // "grid cost", tells them from the rows of the searches.
            rows += std::string(PolicyName(grid.kind)) + "," + JsonNumber(point.parameter) + "," +
                    JsonNumber(point.value) + ",grid cost\n";
        }
    }
    return rows;
}

std::string ReplicationsText(const ReplicationOutcome& outcome) {
    if (outcome.policies.empty()) return {};
    std::string text = "\nOut-of-sample check on " + std::to_string(outcome.replications) +
                       " further demand sequences (means, 95 % intervals by Student's t over "
                       "the replications):\n";
    for (const PolicyReplications& p : outcome.policies) {
        // The parameter of FixedP3 is a target for P3 and gets three decimals like the P3 figures,
        // so 0.95 shows as 0.950; the other policies' parameters get two.
        const bool target = p.kind == PolicyKind::FixedP3;
        text += PolicyColumn(p.kind) + "  " + ParameterName(p.kind) + " " +
                Fixed(p.parameter, target ? 3 : 2) + ": costs " + IntervalText(p.costs, 2) + " (" +
                Fixed(p.optimizationCosts, 2) + " in the optimization), inventory " +
                IntervalText(p.inventory, 2) + ", P3 " + IntervalText(p.p3, 3) + ", fill rate " +
                IntervalText(p.fillRate, 3);
        // Volatility is left out of the line when it has no interval, whereas the JSON form keeps
        // the key and writes null.
        if (p.orderVolatility) text += ", volatility " + IntervalText(p.orderVolatility, 2);
        text += "\n";
    }
    for (const PolicyComparison& c : outcome.comparisons) text += c.text + "\n";
    return text;
}

std::string ReplicationsJson(const ReplicationOutcome& outcome) {
    std::string text =
        "\"replications\": {\"count\": " + std::to_string(outcome.replications) +
        ", \"method\": \"each policy at its optimum on further demand sequences; "
        "means over the replications with 95 % intervals by Student's t\"" +
        ", \"confidenceLevel\": " + StatisticNumber(kConfidenceLevel) +
        ", \"mostDrawsPerRun\": {\"choice\": " + std::to_string(outcome.drawsPerRun.choice) +
        ", \"phase\": " + std::to_string(outcome.drawsPerRun.phase) + "}";
    for (const PolicyReplications& p : outcome.policies) {
        std::string runs;
        for (const RunFigures& run : p.runs) {
            // The conditional yields a plain character pointer, and so does the literal after it;
            // making one a std::string is what allows them to be joined with +.
            runs += (runs.empty() ? "{" : ", {") + std::string("\"costs\": ") +
                    JsonNumber(run.costs) + ", \"inventory\": " + JsonNumber(run.inventory) +
                    ", \"p3\": " + JsonNumber(run.p3) +
                    ", \"fillRate\": " + JsonNumber(run.fillRate) +
                    ", \"orderVolatility\": " + JsonNumber(run.orderVolatility) + "}";
        }
        // The policy's name is the key of its object, beside fixed keys such as "count" and
        // "comparisons", so a policy's name must differ from those and from the other policies'
        // names.
        text += ", " + JsonString(PolicyName(p.kind)) +
                ": {\"parameter\": " + JsonNumber(p.parameter) +
                ", \"optimizationCosts\": " + JsonNumber(p.optimizationCosts) +
                ", \"costs\": " + ReplicationIntervalJson(p.costs) +
                ", \"inventory\": " + ReplicationIntervalJson(p.inventory) +
                ", \"p3\": " + ReplicationIntervalJson(p.p3) +
                ", \"fillRate\": " + ReplicationIntervalJson(p.fillRate) +
                ", \"orderVolatility\": " + ReplicationIntervalJson(p.orderVolatility) +
                ", \"runs\": [" + runs + "]}";
    }
    text += ", \"comparisons\": [";
    for (std::size_t i = 0; i < outcome.comparisons.size(); ++i) {
        const PolicyComparison& c = outcome.comparisons[i];
        // The index serves the separator: entry 0 gets none and later ones start with a comma. The
        // sentence in "text" is the one that the plain output prints, so both formats word a
        // comparison alike.
        text += (i ? ", " : "") + std::string("{\"first\": ") + JsonString(PolicyName(c.first)) +
                ", \"second\": " + JsonString(PolicyName(c.second)) +
                ", \"difference\": " + ReplicationIntervalJson(c.difference) +
                ", \"text\": " + JsonString(c.text) + "}";
    }
    return text + "]}";
}

}  // namespace quendar::cli
