#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/real.h"
#include "model/inputs.h"

namespace quendar {

// The fields a user types the inputs into, in the window, in scenario files and on the command
// line alike.
enum class InputField {
    MeanDemand,
    SdDemand,
    LeadTime,
    HoldingCost,
    PenaltyCost,
    BaseStockLevel,
    OrderQuantity,
    TargetP3,
    SimulationLength,
    SimulationSpeed,
};

// Everything the system says of one input, written once: every front end, the scenario files and
// the outputs loop over this table.
struct InputFieldInfo {
    InputField field;
    const char* name;         // in messages and on axes: "E[D]"
    const char* scenarioKey;  // in scenario files: "meanDemand"
    // In the command line's JSON and sweep rows, and its option; none for the run's speed, which
    // only the window has.
    const char* key;     // "mean"
    const char* option;  // "--mean"
    const char* description;
    // The text the field holds when the window opens, and the command line's default: a class
    // that starts the tool sees the same inputs on every machine.
    const char* designTimeText;
    // Where the value goes among the model's inputs; none for the automatic run's length and
    // speed, which the experiment does not read.
    Real ModelInputs::*member;
    // Read by the optimization (and so part of every sweep), as opposed to the policies'
    // parameters and the run's length, which only the experiment reads.
    bool optimizationInput;
};

inline constexpr InputFieldInfo kInputFields[] = {
    {InputField::MeanDemand, "E[D]", "meanDemand", "mean", "--mean",
     "E[D]: average demand per review period", "100", &ModelInputs::meanDemand, true},
    {InputField::SdDemand, "s(D)", "sdDemand", "sd", "--sd",
     "s(D): standard deviation of demand per review period", "100", &ModelInputs::sdDemand, true},
    {InputField::LeadTime, "L", "leadTime", "leadTime", "--lead-time",
     "L: lead time in review periods (rounds to 1..1200)", "4", &ModelInputs::leadTime, true},
    {InputField::HoldingCost, "h", "holdingCost", "holdingCost", "--holding-cost",
     "h: holding cost per item on stock at end of period", "1", &ModelInputs::holdingCost, true},
    {InputField::PenaltyCost, "p", "penaltyCost", "penaltyCost", "--penalty-cost",
     "p: penalty cost per item lost", "19", &ModelInputs::penaltyCost, true},
    {InputField::BaseStockLevel, "S", "baseStockLevel", "baseStock", "--base-stock",
     "S: order-up-to level of the BS policy", "717.3", &ModelInputs::baseStockLevel, false},
    {InputField::OrderQuantity, "Q", "orderQuantity", "orderQuantity", "--order-quantity",
     "Q: order of the FOQ policy in every period", "83.53", &ModelInputs::orderQuantity, false},
    {InputField::TargetP3, "P3", "targetP3", "targetP3", "--target-p3",
     "P3: target non-stockout probability of the FP3 policy (below 1)", "0.913",
     &ModelInputs::targetP3, false},
    {InputField::SimulationLength, "Simulation length", "simulationLength", "periods", "--periods",
     "periods of the experiment, 1 to 10000000", "200", nullptr, false},
    {InputField::SimulationSpeed, "Simulation speed", "simulationSpeed", nullptr, nullptr,
     "periods per quarter second of the automatic run", "1", nullptr, false},
};

inline constexpr std::size_t kInputFieldCount = std::size(kInputFields);

constexpr const InputFieldInfo& FieldInfo(InputField field) {
    return kInputFields[static_cast<std::size_t>(field)];
}

// The table is in the order of the enumeration.
static_assert([] {
    for (std::size_t i = 0; i < kInputFieldCount; ++i)
        if (static_cast<std::size_t>(kInputFields[i].field) != i) return false;
    return true;
}());

// The name every message gives the field: "E[D]", "s(D)", "L", "h", "p", "S", "Q", "P3",
// "Simulation length" or "Simulation speed".
constexpr const char* FieldName(InputField field) { return FieldInfo(field).name; }

// The fields the optimization reads, E[D], s(D), L, h and p, and the eight fields of the model's
// inputs (those and the policies' parameters), in the table's order.
namespace input_fields_detail {
template <bool kOptimization>
constexpr bool Selected(const InputFieldInfo& info) {
    return kOptimization ? info.optimizationInput : info.member != nullptr;
}
template <bool kOptimization>
constexpr std::size_t SelectedCount() {
    std::size_t n = 0;
    for (const InputFieldInfo& info : kInputFields) n += Selected<kOptimization>(info) ? 1 : 0;
    return n;
}
template <bool kOptimization>
constexpr auto SelectedFields() {
    std::array<InputField, SelectedCount<kOptimization>()> fields{};
    std::size_t n = 0;
    for (const InputFieldInfo& info : kInputFields)
        if (Selected<kOptimization>(info)) fields[n++] = info.field;
    return fields;
}
}  // namespace input_fields_detail

inline constexpr auto kOptimizationFields = input_fields_detail::SelectedFields<true>();
inline constexpr auto kModelFields = input_fields_detail::SelectedFields<false>();

// A field's text read strictly: the number ReadNumber gives when the whole text, blanks around it
// apart, is one number; nothing otherwise ("", "abc", "1,5", "12abc").
std::optional<Real> ReadWholeNumber(std::string_view text);

// An option's value read as ReadWholeNumber does, or the message that refuses it, which follows
// the option's name: "'abc' is not a number".
std::optional<Real> ReadOptionNumber(std::string_view text, std::string* refusal);

}  // namespace quendar
