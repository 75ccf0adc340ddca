#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "model/inputs.h"
#include "model/policy_kind.h"
#include "model/validation.h"
#include "optimization/optimizer.h"

namespace quendar::cli {
namespace {

struct OptimizeOptions {
    DemandAndCostOptions demandAndCost;
    bool json = false;
};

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

void PrintJson(const ModelInputs& inputs, const OptimizationOutcome& outcome) {
    std::cout << "{\n  \"inputs\": " << InputsJson(inputs);
    for (const PolicyResult& r : outcome.results) {
        std::cout << ",\n  " << JsonString(PolicyName(r.kind)) << ": " << PolicyResultJson(r);
    }
    if (outcome.fault) std::cout << ",\n  \"fault\": " << JsonString(*outcome.fault);
    std::cout << "\n}" << std::endl;
}

void RunOptimizeCommand(const OptimizeOptions& options) {
    const ModelInputs inputs = ParseDemandAndCostOptions(options.demandAndCost);
    if (const auto refusal = ValidateOptimizationInputs(inputs)) {
        std::cerr << *refusal << std::endl;
        throw CLI::RuntimeError(kExitRefused);
    }

    const bool showProgress = isatty(STDERR_FILENO) != 0;
    OptimizationCallbacks callbacks;
    if (showProgress) {
        callbacks.onProgress = [](const OptimizationProgress& progress) {
            std::cerr << "\rSearching " << PolicyName(progress.policy)
                      << " (evaluation runs: " << progress.evaluationRuns << ")  " << std::flush;
        };
    }
    if (!options.json) {
        PrintTableHeader();
        callbacks.onResult = [showProgress](const PolicyResult& result) {
            if (showProgress) std::cerr << "\r\033[K" << std::flush;
            PrintTableRow(result);
        };
    }

    const OptimizationOutcome outcome = RunOptimization(inputs, callbacks);
    if (showProgress) std::cerr << "\r\033[K" << std::flush;
    if (options.json) PrintJson(inputs, outcome);
    if (outcome.fault) {
        std::cerr << *outcome.fault << std::endl;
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

std::string PolicyResultJson(const PolicyResult& r) {
    return "{\"parameter\": " + JsonNumber(r.parameter) + ", \"costs\": " + JsonNumber(r.costs) +
           ", \"inventory\": " + JsonNumber(r.inventory) + ", \"p3\": " + JsonNumber(r.p3) +
           ", \"orderVolatility\": " + JsonNumber(r.orderVolatility) +
           ", \"parameterText\": " + JsonString(r.parameterText) +
           ", \"costsText\": " + JsonString(r.costsText) +
           ", \"inventoryText\": " + JsonString(r.inventoryText) +
           ", \"p3Text\": " + JsonString(r.p3Text) +
           ", \"volatilityText\": " + JsonString(r.volatilityText) +
           ", \"evaluationRuns\": " + std::to_string(r.evaluationRuns) +
           ", \"note\": " + JsonString(r.note) + "}";
}

void AddOptimizeCommand(CLI::App& app) {
    auto options = std::make_shared<OptimizeOptions>();
    CLI::App* command =
        app.add_subcommand("optimize", "Find the optimal S, Q and P3 target by simulation");
    AddDemandAndCostOptions(*command, options->demandAndCost);
    command->add_flag("--json", options->json, "Print the results as one JSON object");
    command->callback([options] { RunOptimizeCommand(*options); });
}

}  // namespace quendar::cli
