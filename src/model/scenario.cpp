#include "model/scenario.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "common/number_text.h"
#include "frontends/design_time_texts.h"
#include "model/validation.h"

namespace quendar {
namespace {

struct Key {
    const char* name;
    InputField field;
    std::string ScenarioTexts::*text;
};

constexpr Key kKeys[] = {
    {"meanDemand", InputField::MeanDemand, &ScenarioTexts::meanDemand},
    {"sdDemand", InputField::SdDemand, &ScenarioTexts::sdDemand},
    {"leadTime", InputField::LeadTime, &ScenarioTexts::leadTime},
    {"holdingCost", InputField::HoldingCost, &ScenarioTexts::holdingCost},
    {"penaltyCost", InputField::PenaltyCost, &ScenarioTexts::penaltyCost},
    {"baseStockLevel", InputField::BaseStockLevel, &ScenarioTexts::baseStockLevel},
    {"orderQuantity", InputField::OrderQuantity, &ScenarioTexts::orderQuantity},
    {"targetP3", InputField::TargetP3, &ScenarioTexts::targetP3},
    {"simulationLength", InputField::SimulationLength, &ScenarioTexts::simulationLength},
    {"simulationSpeed", InputField::SimulationSpeed, &ScenarioTexts::simulationSpeed},
};

// A flat JSON object whose values are numbers or strings, each kept as its text.
class FlatObjectReader {
  public:
    explicit FlatObjectReader(std::string_view text) : text(text) {}

    std::optional<std::string> read(std::map<std::string, std::string>& values) {
        blanks();
        if (!take('{')) return "expected '{' at the start";
        blanks();
        if (take('}')) return end();
        while (true) {
            blanks();
            std::string key;
            if (!string(key)) return "expected a quoted field name at character " + where();
            blanks();
            if (!take(':')) return "expected ':' after \"" + key + "\"";
            blanks();
            std::string value;
            if (at() == '"') {
                if (!string(value)) return "unterminated text for \"" + key + "\"";
            } else {
                const std::size_t start = i;
                while (i < text.size() &&
                       std::string_view("+-.0123456789eE").find(text[i]) != std::string_view::npos)
                    ++i;
                value = std::string(text.substr(start, i - start));
                if (value.empty()) return "\"" + key + "\" must be a number";
            }
            if (!values.emplace(key, value).second) return "\"" + key + "\" appears twice";
            blanks();
            if (take('}')) return end();
            if (!take(',')) return "expected ',' or '}' at character " + where();
        }
    }

  private:
    char at() const { return i < text.size() ? text[i] : '\0'; }
    bool take(char c) {
        if (at() != c) return false;
        ++i;
        return true;
    }
    void blanks() {
        while (i < text.size() &&
               (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t'))
            ++i;
    }
    bool string(std::string& out) {
        if (!take('"')) return false;
        while (i < text.size() && text[i] != '"') {
            if (text[i] == '\\' || static_cast<unsigned char>(text[i]) < 0x20) return false;
            out += text[i++];
        }
        return take('"');
    }
    std::optional<std::string> end() {
        blanks();
        if (i != text.size()) return "unexpected text after the object";
        return std::nullopt;
    }
    std::string where() const { return std::to_string(i + 1); }

    std::string_view text;
    std::size_t i = 0;
};

// JSON's number grammar, which the fields' grammar is wider than (".5", "+3", "7.").
bool IsJsonNumber(std::string_view t) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i - start;
    };
    if (i < t.size() && t[i] == '-') ++i;
    const std::size_t whole = digits();
    if (whole == 0 || (whole > 1 && t[i - whole] == '0')) return false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (digits() == 0) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == t.size();
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::optional<std::string> Refusal(const ScenarioTexts& s) {
    for (const Key& key : kKeys)
        if (auto refusal = RefuseFieldText(key.field, s.*key.text)) return refusal->message;
    ModelInputs in;
    in.meanDemand = ReadNumber(s.meanDemand);
    in.sdDemand = ReadNumber(s.sdDemand);
    in.leadTime = ReadNumber(s.leadTime);
    in.holdingCost = ReadNumber(s.holdingCost);
    in.penaltyCost = ReadNumber(s.penaltyCost);
    in.baseStockLevel = ReadNumber(s.baseStockLevel);
    in.orderQuantity = ReadNumber(s.orderQuantity);
    in.targetP3 = ReadNumber(s.targetP3);
    if (auto refusal = RefuseExperimentInputs(in)) return refusal->message;
    if (auto refusal = RefuseSimulationSpeed(ReadNumber(s.simulationSpeed)))
        return refusal->message;
    return std::nullopt;
}

}  // namespace

ScenarioTexts DesignTimeScenario() {
    const InputTexts d;
    return {d.meanDemand,     d.sdDemand,      d.leadTime, d.holdingCost,      d.penaltyCost,
            d.baseStockLevel, d.orderQuantity, d.targetP3, d.simulationLength, d.simulationSpeed};
}

ScenarioReading ParseScenario(std::string_view json) {
    std::map<std::string, std::string> values;
    if (auto error = FlatObjectReader(json).read(values))
        return {std::nullopt, "The scenario is not a valid JSON object: " + *error + "."};
    const auto version = values.find("version");
    if (version == values.end()) return {std::nullopt, "The scenario has no \"version\" field."};
    if (version->second != std::to_string(kScenarioVersion))
        return {std::nullopt, "The scenario is of version " + version->second +
                                  "; this program reads version " +
                                  std::to_string(kScenarioVersion) + "."};
    values.erase(version);
    ScenarioTexts scenario;
    for (const Key& key : kKeys) {
        const auto value = values.find(key.name);
        if (value == values.end())
            return {std::nullopt, std::string("The scenario has no \"") + key.name + "\" field."};
        scenario.*key.text = value->second;
        values.erase(value);
    }
    if (!values.empty())
        return {std::nullopt,
                "The scenario has an unknown field \"" + values.begin()->first + "\"."};
    if (auto refusal = Refusal(scenario))
        return {std::nullopt, "The scenario's value is refused: " + *refusal};
    return {scenario, {}};
}

std::string FormatScenario(const ScenarioTexts& scenario) {
    std::string out = "{\n  \"version\": " + std::to_string(kScenarioVersion);
    for (const Key& key : kKeys) {
        const std::string text = Trimmed(scenario.*key.text);
        // A text JSON cannot hold as a number is written with every digit of its value.
        std::string value = text;
        if (!IsJsonNumber(text)) {
            char digits[64];
            std::snprintf(digits, sizeof digits, "%.21Lg", ReadNumber(text));
            value = digits;
        }
        out += ",\n  \"" + std::string(key.name) + "\": " + value;
    }
    return out + "\n}\n";
}

ScenarioReading ReadScenarioFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {std::nullopt, "Cannot open the scenario file " + path + "."};
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad()) return {std::nullopt, "Cannot read the scenario file " + path + "."};
    ScenarioReading reading = ParseScenario(content.str());
    if (!reading.scenario) reading.error = path + ": " + reading.error;
    return reading;
}

std::optional<std::string> WriteScenarioFile(const std::string& path,
                                             const ScenarioTexts& scenario) {
    if (auto refusal = Refusal(scenario)) return "The scenario is not saved: " + *refusal;
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << FormatScenario(scenario);
        file.flush();
        if (!file) {
            std::remove(temporary.c_str());
            return "Cannot write the scenario file " + path + ".";
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return "Cannot write the scenario file " + path + ".";
    }
    return std::nullopt;
}

}  // namespace quendar
