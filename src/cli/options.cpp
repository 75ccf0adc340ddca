#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/commands.h"
#include "common/number_text.h"
#include "model/inputs.h"

namespace quendar::cli {

Real ParseOptionNumber(const std::string& option, const std::string& text) {
    if (!IsWholeNumber(text)) {
        throw CLI::ValidationError(option, "'" + text + "' is not a number");
    }
    return ReadNumber(text);
}

void AddNumberOption(CLI::App& command, const char* name, std::string& text, const char* what) {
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

}  // namespace quendar::cli
