#include "model/validation.h"

#include <cmath>

#include "common/number_text.h"
#include "model/inputs.h"

namespace quendar {
namespace {

using Check = std::optional<InputRefusal>;

std::string Shown(Real x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10Lg", x);
    return text;
}

InputRefusal Refuse(InputField field, const std::string& rule, Real x) {
    return {field, std::string(FieldName(field)) + " " + rule + " (it reads " + Shown(x) + ")."};
}

Check NotFinite(InputField field, Real x) {
    if (std::isfinite(x)) return std::nullopt;
    return Refuse(field, "must be a finite number", x);
}

Check Negative(InputField field, Real x) {
    if (auto m = NotFinite(field, x)) return m;
    if (x < 0) return Refuse(field, "must not be negative", x);
    return std::nullopt;
}

std::optional<std::string> MessageOf(const Check& check) {
    if (!check) return std::nullopt;
    return check->message;
}

Check DemandAndLeadTime(const ModelInputs& in) {
    if (auto m = NotFinite(InputField::MeanDemand, in.meanDemand)) return m;
    if (!(in.meanDemand > 0))
        return Refuse(InputField::MeanDemand, "must be greater than 0", in.meanDemand);
    if (auto m = Negative(InputField::SdDemand, in.sdDemand)) return m;
    if (in.sdDemand > 0) {
        const Real ratio = in.sdDemand / in.meanDemand;
        const Real a = ratio * ratio;
        if (!(1 / a < 2147483647.0L))
            return Refuse(InputField::SdDemand,
                          "must be 0 or large enough that the phase count (E[D] / s(D))^2 of the "
                          "demand fit stays below 2147483647",
                          in.sdDemand);
    }
    if (auto m = NotFinite(InputField::LeadTime, in.leadTime)) return m;
    const Real rounded = RoundHalfEven(in.leadTime);
    if (rounded < 1 || rounded > kMaxLeadTime)
        return Refuse(InputField::LeadTime, "must round to a whole number from 1 to 1200",
                      in.leadTime);
    return std::nullopt;
}

// Costs are never negative, whichever action uses them.
Check Costs(const ModelInputs& in) {
    if (auto m = Negative(InputField::HoldingCost, in.holdingCost)) return m;
    if (auto m = Negative(InputField::PenaltyCost, in.penaltyCost)) return m;
    return std::nullopt;
}

}  // namespace

std::optional<InputRefusal> RefuseFieldText(InputField field, std::string_view text) {
    if (ReadWholeNumber(text)) return std::nullopt;
    return InputRefusal{field, std::string(FieldName(field)) + " must be a number (it reads \"" +
                                   std::string(text) + "\")."};
}

std::optional<std::string> ValidateDemandAndLeadTime(const ModelInputs& in) {
    return MessageOf(DemandAndLeadTime(in));
}

std::optional<InputRefusal> RefuseExperimentInputs(const ModelInputs& in) {
    if (auto m = DemandAndLeadTime(in)) return m;
    if (auto m = Costs(in)) return m;
    if (auto m = Negative(InputField::BaseStockLevel, in.baseStockLevel)) return m;
    if (auto m = Negative(InputField::OrderQuantity, in.orderQuantity)) return m;
    if (auto m = Negative(InputField::TargetP3, in.targetP3)) return m;
    if (!(in.targetP3 < 1))
        return Refuse(InputField::TargetP3,
                      "must be below 1: no order can reach a target of 1 or more", in.targetP3);
    return std::nullopt;
}

std::optional<std::string> ValidateExperimentInputs(const ModelInputs& in) {
    return MessageOf(RefuseExperimentInputs(in));
}

std::optional<InputRefusal> RefuseSimulationSpeed(Real simulationSpeed) {
    if (auto m = NotFinite(InputField::SimulationSpeed, simulationSpeed)) return m;
    if (!(simulationSpeed > 0))
        return Refuse(InputField::SimulationSpeed, "must be greater than 0", simulationSpeed);
    return std::nullopt;
}

std::optional<std::string> ValidateSimulationSpeed(Real simulationSpeed) {
    return MessageOf(RefuseSimulationSpeed(simulationSpeed));
}

std::optional<InputRefusal> RefuseOptimizationInputs(const ModelInputs& in) {
    if (auto m = DemandAndLeadTime(in)) return m;
    if (auto m = Costs(in)) return m;
    if (!(in.holdingCost > 0))
        return Refuse(InputField::HoldingCost, "must be greater than 0", in.holdingCost);
    return std::nullopt;
}

std::optional<std::string> ValidateOptimizationInputs(const ModelInputs& in) {
    return MessageOf(RefuseOptimizationInputs(in));
}

}  // namespace quendar
