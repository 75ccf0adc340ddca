/*
 * Turns the demand and cost options of a command from text into model numbers, and formats numbers
 * and strings for JSON output. The options stay text until ParseDemandAndCostOptions, so defaults,
 * command-line values and scenario-file values all pass the same number check. ApplyScenario has
 * to run after CLI11 has parsed the command line, since it asks which options were given, and
 * before the texts are read as numbers.
 */
#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/commands.h"
#include "common/number_text.h"
#include "model/input_fields.h"
#include "model/inputs.h"

namespace quendar::cli {

Real ParseOptionNumber(const std::string& option, const std::string& text) {
    const std::optional<Real> value = ReadWholeNumber(text);
    if (!value) throw CLI::ValidationError(option, "'" + text + "' is not a number");
    return *value;
}

void AddScenarioOption(CLI::App& command, std::string& path) {
    command
        .add_option("--scenario", path,
                    "a scenario file (JSON, e.g. examples/design-time.json); options given "
                    "override its values")
        ->type_name("FILE");
}

// An option given on the command line wins over the file even when its value equals the default,
// because the count of its uses is tested and not its text.
void FillFromScenario(const CLI::App& command, const char* name, std::string& text,
                      const std::string& scenarioText) {
    if (command.count(name) == 0) text = scenarioText;
}

std::optional<ScenarioTexts> ApplyScenario(const CLI::App& command, const std::string& path,
                                           DemandAndCostOptions& options) {
    if (path.empty()) return std::nullopt;
    const ScenarioReading reading = ReadScenarioFile(path);
    if (!reading.scenario) {
        std::cerr << reading.error << std::endl;
        // The exception is given just the exit status, so the reason is printed before it is
        // thrown.
        throw CLI::RuntimeError(kExitRefused);
    }
    const ScenarioTexts& s = *reading.scenario;
    FillFromScenario(command, "--mean", options.meanDemand, s.meanDemand);
    FillFromScenario(command, "--sd", options.sdDemand, s.sdDemand);
    FillFromScenario(command, "--lead-time", options.leadTime, s.leadTime);
    FillFromScenario(command, "--holding-cost", options.holdingCost, s.holdingCost);
    FillFromScenario(command, "--penalty-cost", options.penaltyCost, s.penaltyCost);
    return s;
}

void AddNumberOption(CLI::App& command, const char* name, std::string& text, const char* what) {
    // capture_default_str records the text held now as the default shown in the help, so the
    // caller must set the default before adding the option.
    command.add_option(name, text, what)->capture_default_str()->type_name("X");
}

void AddDemandAndCostOptions(CLI::App& command, DemandAndCostOptions& options) {
    AddNumberOption(command, "--mean", options.meanDemand,
                    "E[D]: average demand per review period");
    AddNumberOption(command, "--sd", options.sdDemand,
                    "s(D): standard deviation of demand per review period");
    AddNumberOption(command, "--lead-time", options.leadTime,
                    "L: lead time in review periods (rounds to 1..1200)");
    AddNumberOption(command, "--holding-cost", options.holdingCost,
                    "h: holding cost per item on stock at end of period");
    AddNumberOption(command, "--penalty-cost", options.penaltyCost,
                    "p: penalty cost per item lost");
}

ModelInputs ParseDemandAndCostOptions(const DemandAndCostOptions& options) {
    ModelInputs inputs;
    inputs.meanDemand = ParseOptionNumber("--mean", options.meanDemand);
    inputs.sdDemand = ParseOptionNumber("--sd", options.sdDemand);
    inputs.leadTime = ParseOptionNumber("--lead-time", options.leadTime);
    inputs.holdingCost = ParseOptionNumber("--holding-cost", options.holdingCost);
    inputs.penaltyCost = ParseOptionNumber("--penalty-cost", options.penaltyCost);
    return inputs;
}

std::string JsonNumber(Real x) {
    // JSON has no infinity or NaN. The 21 significant digits below are enough to read an 80-bit
    // long double back unchanged.
    if (!std::isfinite(x)) return "null";
    char text[64];
    std::snprintf(text, sizeof text, "%.21Lg", x);
    return text;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string StatisticNumber(double x) {
    // Finite values keep ten significant digits: 1234567.891234 is written as 1234567.891.
    if (!std::isfinite(x)) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", x);
    return text;
}

}  // namespace quendar::cli
