#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/optimum_checks.h"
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

// Progress of the work after the optimization on a terminal: "<what> <done> of <total>".
WorkCallbacks WorkProgress(const char* what, bool showProgress) {
    WorkCallbacks callbacks;
    if (showProgress) {
        callbacks.onProgress = [what](int done, int total) {
            std::cerr << "\r" << what << " " << done << " of " << total << "  " << std::flush;
        };
    }
    return callbacks;
}

std::string Padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The policy table: each field text as the window shows it, right-aligned under its heading.
void PrintTableHeader() {
    std::cout << "Policy  Parameter     Costs  Inventory     P3  Order volatility\n";
}

void PrintTableRow(const PolicyResult& result) {
    std::string name = PolicyName(result.kind);
    name.resize(6, ' ');
    std::cout << name << "  " << Padded(result.parameterText, 9) << "  "
              << Padded(result.costsText, 8) << "  " << Padded(result.inventoryText, 9) << "  "
              << Padded(result.p3Text, 5) << "  " << Padded(result.volatilityText, 16);
    if (!result.note.empty()) std::cout << "  (" << result.note << ")";
    std::cout << std::endl;
}

// The precision of each figure and the paired comparisons, compactly, after the policy table.
void PrintPrecision(const OptimizationOutcome& outcome) {
    if (outcome.results.empty() || outcome.results.front().precision.batchCosts.empty()) return;
    std::cout << "\n95 % intervals by batch means (" << kRunBatches << " batches of "
              << outcome.results.front().precision.batchLength << " periods):\n";
    for (const PolicyResult& r : outcome.results) {
        const ResultPrecision& p = r.precision;
        std::string name = PolicyName(r.kind);
        name.resize(6, ' ');
        std::cout << name << "  costs " << IntervalText(p.costs, 2) << ", inventory "
                  << IntervalText(p.inventory, 2) << ", P3 " << IntervalText(p.p3, 3)
                  << ", fill rate " << IntervalText(p.fillRate, 3);
        if (p.orderVolatility) std::cout << ", volatility " << IntervalText(p.orderVolatility, 2);
        for (const auto* interval : {&p.costs, &p.inventory, &p.p3, &p.fillRate}) {
            if (*interval && (*interval)->merged) {
                std::cout << " (batches merged: correlated)";
                break;
            }
        }
        std::cout << "\n";
    }
    for (const PolicyComparison& c : outcome.comparisons) std::cout << c.text << "\n";
    if (outcome.results.size() >= 2) {
        const PolicyResult& bs = outcome.results[0];
        const PolicyResult& foq = outcome.results[1];
        std::cout << "Within 1 % of the least cost (evaluated points): S "
                  << FormatFixed(bs.nearOptimalLow, 0, 2) << " to "
                  << FormatFixed(bs.nearOptimalHigh, 0, 2) << ", Q "
                  << FormatFixed(foq.nearOptimalLow, 0, 2) << " to "
                  << FormatFixed(foq.nearOptimalHigh, 0, 2) << "\n";
    }
    std::cout << std::flush;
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
void PrintSearchCsv(const OptimizationOutcome& outcome) {
    std::cout << "policy,parameter,value,valueIs\n";
    for (const PolicyResult& r : outcome.results) {
        for (const SearchPoint& point : r.searchPoints) {
            std::cout << PolicyName(r.kind) << "," << JsonNumber(point.parameter) << ","
                      << JsonNumber(point.value) << ","
                      << (r.kind == PolicyKind::FixedP3 ? "interval ratio" : "cost") << "\n";
        }
    }
    std::cout << std::flush;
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
void PrintJson(const ModelInputs& inputs, const OptimizationOutcome& outcome,
               const std::vector<std::string>& members) {
    std::cout << "{\n  \"inputs\": " << InputsJson(inputs);
    for (const PolicyResult& r : outcome.results) {
        std::cout << ",\n  " << JsonString(PolicyName(r.kind)) << ": " << PolicyResultJson(r, true);
    }
    if (!outcome.comparisons.empty()) {
        std::cout << ",\n  \"comparisons\": [";
        for (std::size_t i = 0; i < outcome.comparisons.size(); ++i) {
            const PolicyComparison& c = outcome.comparisons[i];
            std::cout << (i ? ",\n    " : "\n    ")
                      << "{\"first\": " << JsonString(PolicyName(c.first))
                      << ", \"second\": " << JsonString(PolicyName(c.second))
                      << ", \"difference\": " << JsonInterval(c.difference)
                      << ", \"text\": " << JsonString(c.text) << "}";
        }
        std::cout << "\n  ]";
    }
    for (const std::string& member : members) std::cout << ",\n  " << member;
    if (outcome.fault) std::cout << ",\n  \"fault\": " << JsonString(*outcome.fault);
    std::cout << "\n}" << std::endl;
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

    const bool showProgress = isatty(STDERR_FILENO) != 0;
    OptimizationCallbacks callbacks;
    if (showProgress) {
        callbacks.onProgress = [](const OptimizationProgress& progress) {
            std::cerr << "\rSearching " << PolicyName(progress.policy)
                      << " (evaluation runs: " << progress.evaluationRuns << ")  " << std::flush;
        };
    }
    if (!options.json && !options.searchCsv) {
        PrintTableHeader();
        callbacks.onResult = [showProgress](const PolicyResult& result) {
            if (showProgress) std::cerr << "\r\033[K" << std::flush;
            PrintTableRow(result);
        };
    }

    const OptimizationOutcome outcome = RunOptimization(inputs, callbacks);
    if (showProgress) std::cerr << "\r\033[K" << std::flush;
    const bool plain = !options.json && !options.searchCsv;
    if (plain) PrintPrecision(outcome);

    // The grids and the out-of-sample check, once all three optima are in.
    std::optional<std::string> fault = outcome.fault;
    const bool complete = !outcome.fault && !outcome.cancelled && outcome.results.size() == 3;
    std::vector<std::string> members;
    std::string gridRows;
    if (complete && gridIntervals) {
        const CostGridOutcome grid = EvaluateCostGrids(
            inputs, outcome.results, *gridIntervals, WorkProgress("Cost grid: run", showProgress));
        if (showProgress) std::cerr << "\r\033[K" << std::flush;
        fault = grid.fault;
        if (plain) std::cout << CostGridText(grid) << std::flush;
        if (!grid.fault) members.push_back(CostGridJson(grid));
        gridRows = CostGridCsvRows(grid);
    }
    if (complete && !fault && replications) {
        const ReplicationOutcome check =
            RunReplications(inputs, outcome.results, *replications,
                            WorkProgress("Out-of-sample check: replication", showProgress));
        if (showProgress) std::cerr << "\r\033[K" << std::flush;
        fault = check.fault;
        if (plain) std::cout << ReplicationsText(check) << std::flush;
        if (!check.fault) members.push_back(ReplicationsJson(check));
    }
    if (fault && !outcome.fault) members.push_back("\"fault\": " + JsonString(*fault));

    if (options.json) {
        PrintJson(inputs, outcome, members);
    } else if (options.searchCsv) {
        PrintSearchCsv(outcome);
        std::cout << gridRows << std::flush;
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
