#include <cstdio>
#include <iostream>
#include <memory>

#include "cli/commands.h"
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

void PrintPlain(const std::array<PanelTexts, 3>& panels) {
    for (PolicyKind kind : kPolicies) {
        const PanelTexts& panel = panels[PolicyIndex(kind)];
        const AverageTexts shown = panel.averages.value_or(AverageTexts{});
        std::printf("%s\n", PolicyTitle(kind));
        std::printf("  Average costs       %s\n", shown.averageCosts.c_str());
        std::printf("  Average inventory   %s\n", shown.averageInventory.c_str());
        std::printf("  Sat. demand (%%)     %s\n", shown.satisfiedDemand.c_str());
        std::printf("  Order volatility    %s\n", shown.orderVolatility.c_str());
        std::printf("  Outstanding orders  t %s\n", Joined(panel.grid.header, " ").c_str());
        std::printf("                      Q %s\n", Joined(panel.grid.values, " ").c_str());
    }
}

void PrintJsonStart(const ModelInputs& in) {
    std::printf(
        "{\n  \"inputs\": {\"mean\": %s, \"sd\": %s, \"leadTime\": %s, \"holdingCost\": %s, "
        "\"penaltyCost\": %s, \"baseStock\": %s, \"orderQuantity\": %s, \"targetP3\": %s},\n"
        "  \"periods\": [",
        JsonNumber(in.meanDemand).c_str(), JsonNumber(in.sdDemand).c_str(),
        JsonNumber(in.leadTime).c_str(), JsonNumber(in.holdingCost).c_str(),
        JsonNumber(in.penaltyCost).c_str(), JsonNumber(in.baseStockLevel).c_str(),
        JsonNumber(in.orderQuantity).c_str(), JsonNumber(in.targetP3).c_str());
}

// One period of every policy: the demand they share, and per policy the order, the inventory
// position after ordering and at the end, the stock and the lost demand.
void PrintJsonPeriod(const std::vector<PolicyPeriodView>& views, bool first) {
    std::printf("%s\n    {\"period\": %lld, \"demand\": %s", first ? "" : ",",
                static_cast<long long>(views.front().period),
                JsonNumber(views.front().demand).c_str());
    for (const PolicyPeriodView& v : views) {
        std::printf(
            ", \"%s\": {\"order\": %s, \"positionBeforeDemand\": %s, \"inventoryPosition\": %s, "
            "\"onHand\": %s, \"lost\": %s}",
            PolicyName(v.kind), JsonNumber(v.orderPoint).c_str(),
            JsonNumber(v.positionBeforeDemand).c_str(), JsonNumber(v.inventoryPosition).c_str(),
            JsonNumber(v.inventoryPoint).c_str(), JsonNumber(v.lost).c_str());
    }
    std::printf("}");
}

void PrintJsonEnd(const Experiment& e, const std::array<PanelTexts, 3>& panels) {
    std::printf("\n  ],\n  \"policies\": {\n");
    for (PolicyKind kind : kPolicies) {
        const PanelTexts& panel = panels[PolicyIndex(kind)];
        std::string grid0, grid1;
        for (const auto& cell : panel.grid.header) grid0 += ", " + JsonString(cell);
        for (const auto& cell : panel.grid.values) grid1 += ", " + JsonString(cell);
        std::printf(
            "    \"%s\": {%s,\n      \"gridRows\": [[\"t\"%s], [\"Q\"%s]]}%s\n", PolicyName(kind),
            PolicyStateJsonFields(e.policy(kind), panel.averages.value_or(AverageTexts{})).c_str(),
            grid0.c_str(), grid1.c_str(), kind == PolicyKind::FixedP3 ? "" : ",");
    }
    std::printf("  }\n}\n");
}

void PrintCsvRow(const PolicyPeriodView& v) { std::fputs(TraceCsvRow(v).c_str(), stdout); }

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

    Experiment e = InitiateExperiment(inputs);
    std::array<PanelTexts, 3> panels;
    for (PolicyKind kind : kPolicies) {
        panels[PolicyIndex(kind)].grid = PipelineGrid(e.policy(kind), e.leadTime);
    }
    if (o.json) PrintJsonStart(inputs);
    if (o.csv) {
        std::fputs(TraceCsvHeader().c_str(), stdout);
    }
    const auto count = static_cast<std::int64_t>(periods);
    for (std::int64_t t = 0; t < count; ++t) {
        const PeriodOutcome outcome = AdvanceOnePeriod(e);
        for (const PolicyPeriodView& v : outcome.views) {
            PanelTexts& panel = panels[PolicyIndex(v.kind)];
            panel.grid = v.grid;
            if (v.averages) panel.averages = v.averages;
            if (o.csv) PrintCsvRow(v);
        }
        if (o.json && !outcome.views.empty()) PrintJsonPeriod(outcome.views, t == 0);
        if (outcome.fault) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s\n", outcome.fault->c_str());
            return kExitFault;
        }
    }
    if (o.json) {
        PrintJsonEnd(e, panels);
    } else if (!o.csv) {
        PrintPlain(panels);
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

FinalExperiment RunExperimentPeriods(const ModelInputs& inputs, std::int64_t periods) {
    FinalExperiment final{InitiateExperiment(inputs), {}, {}};
    for (std::int64_t t = 0; t < periods && !final.fault; ++t) {
        const PeriodOutcome outcome = AdvanceOnePeriod(final.experiment);
        for (const PolicyPeriodView& v : outcome.views) {
            if (v.averages) final.averages[PolicyIndex(v.kind)] = *v.averages;
        }
        final.fault = outcome.fault;
    }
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
        std::fflush(stdout);
        if (status != 0) throw CLI::RuntimeError(status);
    });
}

}  // namespace quendar::cli
