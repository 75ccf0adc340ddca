#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quendar {

// A scenario: the texts of the eight model inputs and of the simulation length and speed, as a
// small JSON object with a "version" field, e.g. examples/design-time.json. Window and command
// line read the same files.
struct ScenarioTexts {
    std::string meanDemand, sdDemand, leadTime, holdingCost, penaltyCost;
    std::string baseStockLevel, orderQuantity, targetP3;
    std::string simulationLength, simulationSpeed;
    friend bool operator==(const ScenarioTexts&, const ScenarioTexts&) = default;
};

inline constexpr int kScenarioVersion = 1;

// The design-time texts of every field.
ScenarioTexts DesignTimeScenario();

// A scenario, or the message why there is none: malformed JSON, another version, a missing or
// unknown field, a value that is not a number or that the experiment or the automatic run refuses.
struct ScenarioReading {
    std::optional<ScenarioTexts> scenario;
    std::string error;
};

ScenarioReading ParseScenario(std::string_view json);
std::string FormatScenario(const ScenarioTexts& scenario);

ScenarioReading ReadScenarioFile(const std::string& path);
// Writes a temporary file beside `path` and renames it over `path`, so that a failed save never
// leaves half a file; the message why it failed, or nothing.
std::optional<std::string> WriteScenarioFile(const std::string& path,
                                             const ScenarioTexts& scenario);

}  // namespace quendar
