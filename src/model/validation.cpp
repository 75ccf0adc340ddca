#include "model/validation.h"

#include <cmath>

#include "common/number_text.h"
#include "model/inputs.h"

namespace quendar {
namespace {

std::string Shown(Real x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10Lg", x);
    return text;
}

std::optional<std::string> NotFinite(const char* field, Real x) {
    if (std::isfinite(x)) return std::nullopt;
    return std::string(field) + " must be a finite number (it reads " + Shown(x) + ").";
}

}  // namespace

std::optional<std::string> ValidateDemandAndLeadTime(const ModelInputs& in) {
    if (auto m = NotFinite("E[D]", in.meanDemand)) return m;
    if (!(in.meanDemand > 0))
        return "E[D] must be greater than 0 (it reads " + Shown(in.meanDemand) + ").";
    if (auto m = NotFinite("s(D)", in.sdDemand)) return m;
    if (in.sdDemand < 0) return "s(D) must not be negative (it reads " + Shown(in.sdDemand) + ").";
    if (in.sdDemand > 0) {
        const Real ratio = in.sdDemand / in.meanDemand;
        const Real a = ratio * ratio;
        if (!(1 / a < 2147483647.0L))
            return "s(D) must be 0 or large enough that the phase count (E[D] / s(D))^2 of the "
                   "demand fit stays below 2147483647 (it reads " +
                   Shown(in.sdDemand) + ").";
    }
    if (auto m = NotFinite("L", in.leadTime)) return m;
    const Real rounded = RoundHalfEven(in.leadTime);
    if (rounded < 1 || rounded > kMaxLeadTime)
        return "L must round to a whole number from 1 to 1200 (it reads " + Shown(in.leadTime) +
               ").";
    return std::nullopt;
}

std::optional<std::string> ValidateExperimentInputs(const ModelInputs& in) {
    if (auto m = ValidateDemandAndLeadTime(in)) return m;
    if (auto m = NotFinite("h", in.holdingCost)) return m;
    if (auto m = NotFinite("p", in.penaltyCost)) return m;
    if (auto m = NotFinite("S", in.baseStockLevel)) return m;
    if (auto m = NotFinite("Q", in.orderQuantity)) return m;
    if (auto m = NotFinite("P3", in.targetP3)) return m;
    if (!(in.targetP3 < 1))
        return "P3 must be below 1: no order can reach a target of 1 or more (it reads " +
               Shown(in.targetP3) + ").";
    return std::nullopt;
}

std::optional<std::string> ValidateSimulationSpeed(Real simulationSpeed) {
    if (auto m = NotFinite("Simulation speed", simulationSpeed)) return m;
    if (!(simulationSpeed > 0))
        return "Simulation speed must be greater than 0 (it reads " + Shown(simulationSpeed) + ").";
    return std::nullopt;
}

std::optional<std::string> ValidateOptimizationInputs(const ModelInputs& in) {
    if (auto m = ValidateDemandAndLeadTime(in)) return m;
    if (auto m = NotFinite("h", in.holdingCost)) return m;
    if (!(in.holdingCost > 0))
        return "h must be greater than 0 (it reads " + Shown(in.holdingCost) + ").";
    if (auto m = NotFinite("p", in.penaltyCost)) return m;
    if (in.penaltyCost < 0)
        return "p must not be negative (it reads " + Shown(in.penaltyCost) + ").";
    return std::nullopt;
}

}  // namespace quendar
