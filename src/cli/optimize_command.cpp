#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/optimum_checks.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "cli/stop_on_signals.h"
#include "common/number_text.h"
#include "model/inputs.h"
#include "model/policy_kind.h"
#include "model/validation.h"
#include "optimization/evaluation.h"
#include "optimization/optimizer.h"
#include "optimization/replications.h"

namespace quendar::cli {
namespace {

struct OptimizeOptions {
    DemandAndCostOptions demandAndCost;
    std::string scenario;
    bool json = false;
    bool searchCsv = false;
    // --grid N and --replications K, as given.
    bool gridGiven = false;
    std::string gridIntervals;
    bool replicationsGiven = false;
    std::string replications;
};

// The count of an option (--grid, --replications) read and checked, or the command ended with
// the refusal.
int CheckedCount(const std::string& option, const std::string& text,
                 const std::function<std::optional<std::string>(Real)>& validate) {
    const Real count = ParseOptionNumber(option, text);
    if (const auto refusal = validate(count)) {
        std::cerr << *refusal << std::endl;
        throw CLI::RuntimeError(kExitRefused);
    }
    return static_cast<int>(count);
}

// The progress of the work after the optimization on the progress line, "<what> <done> of
// <total>"; the signals' flag stops it.
WorkCallbacks WorkProgress(ProgressLine& progress, const std::string& what,
                           const StopOnSignals& stop) {
    WorkCallbacks callbacks;
    callbacks.stop = &stop.Flag();
    callbacks.onProgress = [&progress, what](int done, int total) {
        progress.Set(what + " " + std::to_string(done) + " of " + std::to_string(total));
    };
    return callbacks;
}

std::string Padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The policy table: each field text as the window shows it, right-aligned under its heading.
const char* const kTableHeader =
    "Policy  Parameter     Costs  Inventory     P3  Order volatility\n";

std::string TableRow(const PolicyResult& result) {
    std::string name = PolicyName(result.kind);
    name.resize(6, ' ');
    std::string row = name + "  " + Padded(result.parameterText, 9) + "  " +
                      Padded(result.costsText, 8) + "  " + Padded(result.inventoryText, 9) + "  " +
                      Padded(result.p3Text, 5) + "  " + Padded(result.volatilityText, 16);
    if (!result.note.empty()) row += "  (" + result.note + ")";
    return row + "\n";
}

// The precision of each figure and the paired comparisons, compactly, after the policy table.
void PrintPrecision(std::ostream& out, const OptimizationOutcome& outcome) {
    if (outcome.results.empty() || outcome.results.front().precision.batchCosts.empty()) return;
    out << "\n95 % intervals by batch means (" << kRunBatches << " batches of "
        << outcome.results.front().precision.batchLength << " periods):\n";
    for (const PolicyResult& r : outcome.results) {
        const ResultPrecision& p = r.precision;
        std::string name = PolicyName(r.kind);
        name.resize(6, ' ');
        out << name << "  costs " << IntervalText(p.costs, 2) << ", inventory "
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
    if (outcome.results.size() >= 2) {
        const PolicyResult& bs = outcome.results[0];
        const PolicyResult& foq = outcome.results[1];
        out << "Within 1 % of the least cost (evaluated points): S "
            << FormatFixed(bs.nearOptimalLow, 0, 2) << " to "
            << FormatFixed(bs.nearOptimalHigh, 0, 2) << ", Q "
            << FormatFixed(foq.nearOptimalLow, 0, 2) << " to "
            << FormatFixed(foq.nearOptimalHigh, 0, 2) << "\n";
    }
}

std::string JsonInterval(const std::optional<ConfidenceInterval>& interval) {
    if (!interval) return "null";
    return "{\"estimate\": " + StatisticNumber(interval->estimate) +
           ", \"halfWidth\": " + StatisticNumber(interval->halfWidth) +
           ", \"batches\": " + std::to_string(interval->batches) +
           ", \"lag1Autocorrelation\": " + StatisticNumber(interval->lag1) +
           ", \"merged\": " + (interval->merged ? "true" : "false") + "}";
}

std::string JsonSearch(const PolicyResult& r) {
    std::string points;
    for (const SearchPoint& point : r.searchPoints) {
        points += (points.empty() ? "[" : ", [") + JsonNumber(point.parameter) + ", " +
                  JsonNumber(point.value) + "]";
    }
    std::string text = "{\"points\": [" + points + "]";
    if (r.kind == PolicyKind::FixedP3) {
        text += ", \"pointsAre\": \"target, interval ratio\", \"threshold\": " +
                JsonNumber(r.searchThreshold);
    } else {
        text += ", \"pointsAre\": \"parameter, cost\", \"withinOnePercentOfLeastCost\": [" +
                JsonNumber(r.nearOptimalLow) + ", " + JsonNumber(r.nearOptimalHigh) + "]";
    }
    return text + "}";
}

// Every point each search evaluated, one CSV row a point.
void PrintSearchCsv(std::ostream& out, const OptimizationOutcome& outcome) {
    out << "policy,parameter,value,valueIs\n";
    for (const PolicyResult& r : outcome.results) {
        for (const SearchPoint& point : r.searchPoints) {
            out << PolicyName(r.kind) << "," << JsonNumber(point.parameter) << ","
                << JsonNumber(point.value) << ","
                << (r.kind == PolicyKind::FixedP3 ? "interval ratio" : "cost") << "\n";
        }
    }
}

std::string JsonPrecision(const ResultPrecision& p) {
    if (p.batchCosts.empty()) return "null";
    return "{\"method\": \"batch means; ratios by the jackknife over the batches\", "
           "\"confidenceLevel\": " +
           StatisticNumber(kConfidenceLevel) + ", \"batches\": " + std::to_string(kRunBatches) +
           ", \"batchLength\": " + StatisticNumber(p.batchLength) +
           ", \"costs\": " + JsonInterval(p.costs) +
           ", \"inventory\": " + JsonInterval(p.inventory) + ", \"p3\": " + JsonInterval(p.p3) +
           ", \"fillRate\": " + JsonInterval(p.fillRate) +
           ", \"orderVolatility\": " + JsonInterval(p.orderVolatility) + "}";
}

// `members`: further members of the object, each "\"name\": value".
void PrintJson(std::ostream& out, const ModelInputs& inputs, const OptimizationOutcome& outcome,
               const std::vector<std::string>& members) {
    out << "{\n  \"inputs\": " << InputsJson(inputs);
    for (const PolicyResult& r : outcome.results) {
        out << ",\n  " << JsonString(PolicyName(r.kind)) << ": " << PolicyResultJson(r, true);
    }
    if (!outcome.comparisons.empty()) {
        out << ",\n  \"comparisons\": [";
        for (std::size_t i = 0; i < outcome.comparisons.size(); ++i) {
            const PolicyComparison& c = outcome.comparisons[i];
            out << (i ? ",\n    " : "\n    ") << "{\"first\": " << JsonString(PolicyName(c.first))
                << ", \"second\": " << JsonString(PolicyName(c.second))
                << ", \"difference\": " << JsonInterval(c.difference)
                << ", \"text\": " << JsonString(c.text) << "}";
        }
        out << "\n  ]";
    }
    for (const std::string& member : members) out << ",\n  " << member;
    if (outcome.fault) out << ",\n  \"fault\": " << JsonString(*outcome.fault);
    out << "\n}\n";
}

void RunOptimizeCommand(const OptimizeOptions& options) {
    const ModelInputs inputs = ParseDemandAndCostOptions(options.demandAndCost);
    if (const auto refusal = ValidateOptimizationInputs(inputs)) {
        std::cerr << *refusal << std::endl;
        throw CLI::RuntimeError(kExitRefused);
    }
    std::optional<int> gridIntervals;
    if (options.gridGiven) {
        gridIntervals = CheckedCount("--grid", options.gridIntervals, ValidateGridIntervals);
    }
    std::optional<int> replications;
    if (options.replicationsGiven) {
        replications = CheckedCount("--replications", options.replications,
                                    [&](Real k) { return ValidateReplications(inputs, k); });
    }

    const StopOnSignals stop;
    ProgressLine progress(isatty(STDERR_FILENO) != 0, true);
    OptimizationCallbacks callbacks;
    callbacks.stop = &stop.Flag();
    callbacks.onProgress = [&progress](const OptimizationProgress& p) {
        progress.Set("Searching " + std::string(PolicyName(p.policy)) +
                     " (evaluation runs: " + std::to_string(p.evaluationRuns) + ")");
    };
    const bool plain = !options.json && !options.searchCsv;
    // The plain table goes out a row at a time as the searches end, the rest once all have.
    if (plain) {
        WriteAll(STDOUT_FILENO, kTableHeader, "standard output");
        callbacks.onResult = [&progress](const PolicyResult& result) {
            progress.Clear();
            WriteAll(STDOUT_FILENO, TableRow(result), "standard output");
        };
    }

    const OptimizationOutcome outcome = RunOptimization(inputs, callbacks);
    progress.Clear();
    if (outcome.cancelled) {
        std::cerr << stop.Stopped() << " during the "
                  << PolicyName(kPolicies[std::min<std::size_t>(outcome.results.size(), 2)])
                  << " search; "
                  << (plain ? "the rows written are those of the searches finished."
                            : "nothing was written.")
                  << std::endl;
        throw CLI::RuntimeError(stop.StoppedStatus());
    }
    if (plain) {
        std::ostringstream out;
        PrintPrecision(out, outcome);
        WriteAll(STDOUT_FILENO, out.str(), "standard output");
    }

    // The grids and the out-of-sample check, once all three optima are in.
    const auto stopped = [&](const char* work) {
        std::cerr << stop.Stopped() << " during the " << work << "; "
                  << (plain ? "the lines written are those of the work finished."
                            : "nothing was written.")
                  << std::endl;
        throw CLI::RuntimeError(stop.StoppedStatus());
    };
    std::optional<std::string> fault = outcome.fault;
    const bool complete = !outcome.fault && outcome.results.size() == 3;
    std::vector<std::string> members;
    std::string gridRows;
    if (complete && gridIntervals) {
        const CostGridOutcome grid =
            EvaluateCostGrids(inputs, outcome.results, *gridIntervals,
                              WorkProgress(progress, "Cost grid: evaluation run", stop));
        progress.Clear();
        if (grid.cancelled) stopped("cost grid");
        fault = grid.fault;
        if (plain) WriteAll(STDOUT_FILENO, CostGridText(grid), "standard output");
        if (!grid.fault) members.push_back(CostGridJson(grid));
        gridRows = CostGridCsvRows(grid);
    }
    if (complete && !fault && replications) {
        const ReplicationOutcome check =
            RunReplications(inputs, outcome.results, *replications,
                            WorkProgress(progress, "Out-of-sample check: replication", stop));
        progress.Clear();
        if (check.cancelled) stopped("out-of-sample check");
        fault = check.fault;
        if (plain) WriteAll(STDOUT_FILENO, ReplicationsText(check), "standard output");
        if (!check.fault) members.push_back(ReplicationsJson(check));
    }
    if (fault && !outcome.fault) members.push_back("\"fault\": " + JsonString(*fault));

    if (!plain) {
        std::ostringstream out;
        if (options.json) {
            PrintJson(out, inputs, outcome, members);
        } else {
            PrintSearchCsv(out, outcome);
            out << gridRows;
        }
        WriteAll(STDOUT_FILENO, out.str(), "standard output");
    }
    if (fault) {
        std::cerr << *fault << std::endl;
        throw CLI::RuntimeError(kExitFault);
    }
}

}  // namespace

std::string InputsJson(const ModelInputs& inputs) {
    return "{\"mean\": " + JsonNumber(inputs.meanDemand) +
           ", \"sd\": " + JsonNumber(inputs.sdDemand) +
           ", \"leadTime\": " + JsonNumber(inputs.leadTime) +
           ", \"holdingCost\": " + JsonNumber(inputs.holdingCost) +
           ", \"penaltyCost\": " + JsonNumber(inputs.penaltyCost) + "}";
}

std::string PolicyResultJson(const PolicyResult& r, bool withSearch) {
    return "{\"parameter\": " + JsonNumber(r.parameter) + ", \"costs\": " + JsonNumber(r.costs) +
           ", \"inventory\": " + JsonNumber(r.inventory) + ", \"p3\": " + JsonNumber(r.p3) +
           ", \"orderVolatility\": " + JsonNumber(r.orderVolatility) +
           ", \"parameterText\": " + JsonString(r.parameterText) +
           ", \"costsText\": " + JsonString(r.costsText) +
           ", \"inventoryText\": " + JsonString(r.inventoryText) +
           ", \"p3Text\": " + JsonString(r.p3Text) +
           ", \"volatilityText\": " + JsonString(r.volatilityText) +
           ", \"evaluationRuns\": " + std::to_string(r.evaluationRuns) +
           ", \"note\": " + JsonString(r.note) + ", \"precision\": " + JsonPrecision(r.precision) +
           (withSearch ? ", \"search\": " + JsonSearch(r) : std::string()) + "}";
}

void AddOptimizeCommand(CLI::App& app) {
    auto options = std::make_shared<OptimizeOptions>();
    CLI::App* command =
        app.add_subcommand("optimize", "Find the optimal S, Q and P3 target by simulation");
    AddDemandAndCostOptions(*command, options->demandAndCost);
    CLI::Option* json =
        command->add_flag("--json", options->json, "Print the results as one JSON object");
    command
        ->add_flag("--search-csv", options->searchCsv,
                   "Print every point the searches evaluated as CSV: policy, parameter, cost "
                   "(or P3 target and interval ratio)")
        ->excludes(json);
    CLI::Option* grid =
        command
            ->add_option("--grid", options->gridIntervals,
                         "Evaluate the cost at N + 1 evenly spaced S and Q from the lowest to the "
                         "highest point each search evaluated (N from 2 to 1000)")
            ->type_name("N");
    CLI::Option* replications =
        command
            ->add_option(
                "--replications", options->replications,
                "Run each policy at its optimum on K further demand sequences and report "
                "the means with 95 % intervals and the paired differences (K from 2 to 1000, "
                "as many as the random generator holds for the inputs)")
            ->type_name("K");
    replications->excludes("--search-csv");
    AddScenarioOption(*command, options->scenario);
    command->callback([options, command, grid, replications] {
        options->gridGiven = grid->count() > 0;
        options->replicationsGiven = replications->count() > 0;
        ApplyScenario(*command, options->scenario, options->demandAndCost);
        RunOptimizeCommand(*options);
    });
}

}  // namespace quendar::cli
