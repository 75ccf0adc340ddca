#include "model/input_fields.h"

#include "common/number_text.h"

namespace quendar {

const char* FieldName(InputField field) {
    switch (field) {
        case InputField::MeanDemand:
            return "E[D]";
        case InputField::SdDemand:
            return "s(D)";
        case InputField::LeadTime:
            return "L";
        case InputField::HoldingCost:
            return "h";
        case InputField::PenaltyCost:
            return "p";
        case InputField::BaseStockLevel:
            return "S";
        case InputField::OrderQuantity:
            return "Q";
        case InputField::TargetP3:
            return "P3";
        case InputField::SimulationLength:
            return "Simulation length";
        case InputField::SimulationSpeed:
            return "Simulation speed";
    }
    return "";
}

std::optional<Real> ReadWholeNumber(std::string_view text) {
    if (!IsWholeNumber(text)) return std::nullopt;
    return ReadNumber(text);
}

}  // namespace quendar
