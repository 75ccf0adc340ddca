#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/real.h"

namespace quendar {

// The fields a user types the inputs into, in the window and on the command line alike.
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

// The name every message gives the field: "E[D]", "s(D)", "L", "h", "p", "S", "Q", "P3",
// "Simulation length" or "Simulation speed".
const char* FieldName(InputField field);

// A field's text read strictly: the number ReadNumber gives when the whole text, blanks around it
// apart, is one number; nothing otherwise ("", "abc", "1,5", "12abc").
std::optional<Real> ReadWholeNumber(std::string_view text);

}  // namespace quendar
