#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "cli/stop_on_signals.h"
#include "common/number_text.h"
#include "experiment/experiment.h"
#include "experiment/trace_csv.h"
#include "frontends/design_time_texts.h"
#include "model/inputs.h"
#include "model/policy_kind.h"
#include "model/validation.h"

namespace quendar::cli {
namespace {

struct ExperimentOptions {
    InputTexts defaults;
    DemandAndCostOptions demandAndCost;
    std::string baseStockLevel = defaults.baseStockLevel;
    std::string orderQuantity = defaults.orderQuantity;
    std::string targetP3 = defaults.targetP3;
    std::string periods = "200";
    std::string scenario;
    bool csv = false;
    bool json = false;
};

inline constexpr Real kMaxPeriods = 10000000;

std::string Joined(const std::vector<std::string>& cells, const char* separator) {
    std::string out;
    for (std::size_t i = 0; i < cells.size(); ++i) out += (i ? separator : "") + cells[i];
    return out;
}

// What a policy's panel shows at the end: the fields keep the last texts written to them.
struct PanelTexts {
    std::optional<AverageTexts> averages;
    GridTexts grid;
};

std::string PlainText(const std::array<PanelTexts, 3>& panels) {
    std::string text;
    for (PolicyKind kind : kPolicies) {
        const PanelTexts& panel = panels[PolicyIndex(kind)];
        const AverageTexts shown = panel.averages.value_or(AverageTexts{});
        text += std::string(PolicyTitle(kind)) + "\n";
        text += "  Average costs       " + shown.averageCosts + "\n";
        text += "  Average inventory   " + shown.averageInventory + "\n";
        text += "  Sat. demand (%)     " + shown.satisfiedDemand + "\n";
        text += "  Order volatility    " + shown.orderVolatility + "\n";
        text += "  Outstanding orders  t " + Joined(panel.grid.header, " ") + "\n";
        text += "                      Q " + Joined(panel.grid.values, " ") + "\n";
    }
    return text;
}

std::string JsonStart(const ModelInputs& in) {
    return "{\n  \"inputs\": {\"mean\": " + JsonNumber(in.meanDemand) +
           ", \"sd\": " + JsonNumber(in.sdDemand) + ", \"leadTime\": " + JsonNumber(in.leadTime) +
           ", \"holdingCost\": " + JsonNumber(in.holdingCost) +
           ", \"penaltyCost\": " + JsonNumber(in.penaltyCost) +
           ", \"baseStock\": " + JsonNumber(in.baseStockLevel) +
           ", \"orderQuantity\": " + JsonNumber(in.orderQuantity) +
           ", \"targetP3\": " + JsonNumber(in.targetP3) + "},\n  \"periods\": [";
}

// One period of every policy: the demand they share, and per policy the order, the inventory
// position after ordering and at the end, the stock and the lost demand.
std::string JsonPeriod(const std::vector<PolicyPeriodView>& views, bool first) {
    std::string text = std::string(first ? "" : ",") + "\n    {\"period\": " +
                       std::to_string(static_cast<long long>(views.front().period)) +
                       ", \"demand\": " + JsonNumber(views.front().demand);
    for (const PolicyPeriodView& v : views) {
        text += ", \"" + std::string(PolicyName(v.kind)) +
                "\": {\"order\": " + JsonNumber(v.orderPoint) +
                ", \"positionBeforeDemand\": " + JsonNumber(v.positionBeforeDemand) +
                ", \"inventoryPosition\": " + JsonNumber(v.inventoryPosition) +
                ", \"onHand\": " + JsonNumber(v.inventoryPoint) +
                ", \"lost\": " + JsonNumber(v.lost) + "}";
    }
    return text + "}";
}

// The end of the document: each policy's state and panel, and the fault that ended the
// experiment early, if one did.
std::string JsonEnd(const Experiment& e, const std::array<PanelTexts, 3>& panels,
                    const std::optional<std::string>& fault) {
    std::string text = "\n  ],\n  \"policies\": {\n";
    for (PolicyKind kind : kPolicies) {
        const PanelTexts& panel = panels[PolicyIndex(kind)];
        std::string grid0, grid1;
        for (const auto& cell : panel.grid.header) grid0 += ", " + JsonString(cell);
        for (const auto& cell : panel.grid.values) grid1 += ", " + JsonString(cell);
        text += "    \"" + std::string(PolicyName(kind)) + "\": {" +
                PolicyStateJsonFields(e.policy(kind), panel.averages.value_or(AverageTexts{})) +
                ",\n      \"gridRows\": [[\"t\"" + grid0 + "], [\"Q\"" + grid1 + "]]}" +
                (kind == PolicyKind::FixedP3 ? "" : ",") + "\n";
    }
    text += "  }";
    if (fault) text += ",\n  \"fault\": " + JsonString(*fault);
    return text + "\n}\n";
}

int Run(const ExperimentOptions& o) {
    ModelInputs inputs = ParseDemandAndCostOptions(o.demandAndCost);
    inputs.baseStockLevel = ParseOptionNumber("--base-stock", o.baseStockLevel);
    inputs.orderQuantity = ParseOptionNumber("--order-quantity", o.orderQuantity);
    inputs.targetP3 = ParseOptionNumber("--target-p3", o.targetP3);
    const Real periods = ParseOptionNumber("--periods", o.periods);
    if (!(periods >= 1 && periods <= kMaxPeriods && periods == std::trunc(periods))) {
        std::fprintf(stderr, "--periods must be a whole number from 1 to 10000000 (it reads %s).\n",
                     o.periods.c_str());
        return kExitRefused;
    }
    if (const auto message = ValidateExperimentInputs(inputs)) {
        std::fprintf(stderr, "%s\n", message->c_str());
        return kExitRefused;
    }

    const StopOnSignals stop;
    Experiment e = InitiateExperiment(inputs);
    std::array<PanelTexts, 3> panels;
    for (PolicyKind kind : kPolicies) {
        panels[PolicyIndex(kind)].grid = PipelineGrid(e.policy(kind), e.leadTime);
    }
    const auto count = static_cast<std::int64_t>(periods);
    // On a terminal, unless the rows go there too.
    const bool showProgress = isatty(STDERR_FILENO) && !(o.csv && isatty(STDOUT_FILENO));
    ProgressBar progress(static_cast<std::size_t>(count), 0, showProgress, "periods");
    // CSV goes out in whole rows as they come, JSON and the panels once the experiment has ended.
    RowOutput rows;
    WholeDocument json;
    if (o.json) json.Add(JsonStart(inputs));
    if (o.csv) rows.Add(TraceCsvHeader());
    bool first = true;
    const ExperimentStretch run = AdvancePeriods(
        e, count,
        [&](const PeriodOutcome& outcome) {
            for (const PolicyPeriodView& v : outcome.views) {
                PanelTexts& panel = panels[PolicyIndex(v.kind)];
                panel.grid = v.grid;
                if (v.averages) panel.averages = v.averages;
                if (o.csv) rows.Add(TraceCsvRow(v));
            }
            if (o.json && !outcome.views.empty()) {
                json.Add(JsonPeriod(outcome.views, first));
                first = false;
            }
            progress.Advance();
        },
        &stop.Flag());
    progress.Clear();
    if (o.csv) rows.Flush();
    if (run.stopped) {
        std::fprintf(stderr, "%s after %lld of %lld periods; %s.\n", stop.Stopped().c_str(),
                     static_cast<long long>(run.periods), static_cast<long long>(count),
                     o.csv ? "the rows of those periods are written" : "nothing was written");
        return stop.StoppedStatus();
    }
    if (o.json) {
        json.Add(JsonEnd(e, panels, run.fault));
        json.Write();
    } else if (!o.csv && !run.fault) {
        WriteAll(STDOUT_FILENO, PlainText(panels), "standard output");
    }
    if (run.fault) {
        std::fprintf(stderr, "%s\n", run.fault->c_str());
        return kExitFault;
    }
    return 0;
}

}  // namespace

std::string PolicyStateJsonFields(const PolicyState& s, const AverageTexts& shown) {
    return "\"onHand\": " + JsonNumber(s.onHand) +
           ", \"inventoryPosition\": " + JsonNumber(s.inventoryPosition) +
           ", \"costSum\": " + JsonNumber(s.costSum) +
           ", \"inventorySum\": " + JsonNumber(s.inventorySum) +
           ", \"lostSum\": " + JsonNumber(s.lostSum) +
           ", \"demandSum\": " + JsonNumber(s.demandSum) +
           ", \"orderSum\": " + JsonNumber(s.orderSum) +
           ", \"orderSumSq\": " + JsonNumber(s.orderSumSq) +
           ", \"orderCount\": " + JsonNumber(s.orderCount) +
           ", \"period\": " + JsonNumber(s.period) +
           ", \"averageCostsText\": " + JsonString(shown.averageCosts) +
           ", \"averageInventoryText\": " + JsonString(shown.averageInventory) +
           ", \"satisfiedDemandText\": " + JsonString(shown.satisfiedDemand) +
           ", \"orderVolatilityText\": " + JsonString(shown.orderVolatility);
}

FinalExperiment RunExperimentPeriods(const ModelInputs& inputs, std::int64_t periods,
                                     const std::atomic<bool>* stop) {
    FinalExperiment final{InitiateExperiment(inputs), {}, {}, false};
    const ExperimentStretch run = AdvancePeriods(
        final.experiment, periods,
        [&](const PeriodOutcome& outcome) {
            for (const PolicyPeriodView& v : outcome.views) {
                if (v.averages) final.averages[PolicyIndex(v.kind)] = *v.averages;
            }
        },
        stop);
    final.fault = run.fault;
    final.stopped = run.stopped;
    return final;
}

void AddExperimentCommand(CLI::App& app) {
    auto options = std::make_shared<ExperimentOptions>();
    CLI::App* command = app.add_subcommand(
        "experiment",
        "Initiate the period-by-period experiment of the BS, FOQ and FP3 policies on common "
        "demand and advance it a number of periods");
    AddDemandAndCostOptions(*command, options->demandAndCost);
    AddNumberOption(*command, "--base-stock", options->baseStockLevel,
                    "S: order-up-to level of the BS policy");
    AddNumberOption(*command, "--order-quantity", options->orderQuantity,
                    "Q: order of the FOQ policy in every period");
    AddNumberOption(*command, "--target-p3", options->targetP3,
                    "P3: target non-stockout probability of the FP3 policy (below 1)");
    command->add_option("--periods", options->periods, "periods to advance, 1 to 10000000")
        ->capture_default_str()
        ->type_name("N");
    auto* csv = command->add_flag("--csv", options->csv, "one CSV row per period and policy");
    auto* json = command->add_flag("--json", options->json, "the final state as one JSON object");
    csv->excludes(json);
    AddScenarioOption(*command, options->scenario);
    command->callback([options, command] {
        if (const auto s = ApplyScenario(*command, options->scenario, options->demandAndCost)) {
            FillFromScenario(*command, "--base-stock", options->baseStockLevel, s->baseStockLevel);
            FillFromScenario(*command, "--order-quantity", options->orderQuantity,
                             s->orderQuantity);
            FillFromScenario(*command, "--target-p3", options->targetP3, s->targetP3);
            // The scenario's simulation length counts periods as the window's run does.
            const Real length = ReadNumber(s->simulationLength);
            FillFromScenario(*command, "--periods", options->periods,
                             std::to_string(RunPeriods(length, 10000000)));
        }
        const int status = Run(*options);
        if (status != 0) throw CLI::RuntimeError(status);
    });
}

}  // namespace quendar::cli
