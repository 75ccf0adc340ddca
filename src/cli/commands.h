#pragma once

#include <CLI/CLI.hpp>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "common/real.h"
#include "experiment/experiment.h"
#include "frontends/design_time_texts.h"
#include "model/inputs.h"
#include "model/scenario.h"
#include "optimization/optimizer.h"
#include "optimization/run_statistics.h"
#include "policies/policy_state.h"

namespace quendar::cli {

// Exit status of a refused input or a bad command line.
inline constexpr int kExitRefused = 2;
// Exit status of a floating-point fault during the work.
inline constexpr int kExitFault = 3;

// An option value read with the number grammar of the input fields; unlike a field, the text
// must be wholly a number. Throws CLI::ValidationError naming the option otherwise.
Real ParseOptionNumber(const std::string& option, const std::string& text);

// A number printed with 21 significant digits, so that an 80-bit value reads back exactly.
std::string JsonNumber(Real x);

// A JSON string literal.
std::string JsonString(const std::string& text);

// A statistic: approximate by nature, so ten significant digits ("null" when not finite).
std::string StatisticNumber(double x);

// E[D], s(D), L, h and p as the JSON object `optimize --json` prints under "inputs".
std::string InputsJson(const ModelInputs& inputs);

// One policy's result as the JSON object `optimize --json` prints under its name: every figure
// with 21 digits, the window's texts, the evaluation runs, the note, the figures' precision and,
// withSearch, every point its search evaluated.
std::string PolicyResultJson(const PolicyResult& result, bool withSearch = false);

// A policy's state at the end of an experiment, and the averages its panel shows, as the fields
// of the JSON object `experiment --json` prints under its name (without the braces).
std::string PolicyStateJsonFields(const PolicyState& state, const AverageTexts& shown);

// An experiment of validated inputs advanced a number of periods, with the averages each panel
// shows at the end (blank until they are first shown), or the fault that ended it early, or
// stopped early by `stop`.
struct FinalExperiment {
    Experiment experiment;
    std::array<AverageTexts, 3> averages;
    std::optional<std::string> fault;
    bool stopped = false;
};
FinalExperiment RunExperimentPeriods(const ModelInputs& inputs, std::int64_t periods,
                                     const std::atomic<bool>* stop = nullptr);

// The inputs both commands take, E[D], s(D), L, h and p, as the texts given, defaulting to the
// window's design-time texts.
struct DemandAndCostOptions {
    std::string meanDemand = InputTexts{}.meanDemand;
    std::string sdDemand = InputTexts{}.sdDemand;
    std::string leadTime = InputTexts{}.leadTime;
    std::string holdingCost = InputTexts{}.holdingCost;
    std::string penaltyCost = InputTexts{}.penaltyCost;
};

void AddDemandAndCostOptions(CLI::App& command, DemandAndCostOptions& options);

// The five values into a ModelInputs whose other fields stay 0; a text that is not wholly a number
// throws as ParseOptionNumber does.
ModelInputs ParseDemandAndCostOptions(const DemandAndCostOptions& options);

// An option whose value is read as a number.
void AddNumberOption(CLI::App& command, const char* name, std::string& text, const char* what);

// --scenario FILE: a scenario file (see model/scenario.h) whose texts stand for every option not
// given on the command line.
void AddScenarioOption(CLI::App& command, std::string& path);

// The scenario file's texts for the options of E[D], s(D), L, h and p not given; an unusable file
// prints its message and ends the command with kExitRefused. Returns the scenario read, if any.
std::optional<ScenarioTexts> ApplyScenario(const CLI::App& command, const std::string& path,
                                           DemandAndCostOptions& options);

// Sets `text` to the scenario's text when the option `name` was not given.
void FillFromScenario(const CLI::App& command, const char* name, std::string& text,
                      const std::string& scenarioText);

void AddExperimentCommand(CLI::App& app);
void AddOptimizeCommand(CLI::App& app);
void AddSweepCommand(CLI::App& app);

}  // namespace quendar::cli
