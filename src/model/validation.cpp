#include "model/validation.h"

#include <cmath>
#include <cstdio>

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

// Above this, a quantity or cost could carry an evaluation run's sums, squares and products
// beyond the floating-point range of their double-precision estimates (measured: the
// optimization faults from E[D] = 1e310, the experiment from 1e2500); costs times quantities
// stay below 1e200 within it.
constexpr Real kLargestValue = 1e100L;

constexpr const char* kExperimentTooSlow = "a period of the experiment takes too long";
constexpr const char* kOptimizationRepeats =
    "the 102000 demands of an evaluation run would go more than once round the random number "
    "generator's cycle, repeating its numbers";
// Below this, squares of E[D] and s(D) underflow (from about 1e-2466 they are 0, and the demand
// model divides one by the other).
constexpr Real kSmallestMean = 1e-100L;

// A value of E[D], s(D), S, Q, h or p: finite, within kLargestValue.
Check TooLarge(InputField field, Real x) {
    if (auto m = NotFinite(field, x)) return m;
    if (x > kLargestValue)
        return Refuse(field, "must be at most 1e100: larger values can overflow the sums of a run",
                      x);
    return std::nullopt;
}

Check DemandAndLeadTime(const ModelInputs& in, std::int64_t maxPhases, const char* consequence) {
    if (auto m = TooLarge(InputField::MeanDemand, in.meanDemand)) return m;
    if (!(in.meanDemand > 0))
        return Refuse(InputField::MeanDemand, "must be greater than 0", in.meanDemand);
    if (!(in.meanDemand >= kSmallestMean))
        return Refuse(InputField::MeanDemand,
                      "must be at least 1e-100: the demand model squares it, and a smaller value "
                      "vanishes in the square",
                      in.meanDemand);
    if (auto m = Negative(InputField::SdDemand, in.sdDemand)) return m;
    if (in.sdDemand > 0) {
        if (!(in.sdDemand <= kMaxDemandCv * in.meanDemand)) {
            return Refuse(InputField::SdDemand,
                          "must be at most 300 times E[D] (here " +
                              Shown(kMaxDemandCv * in.meanDemand) +
                              "): beyond that the random numbers draw the demand model's rare "
                              "large demands too seldom for the simulated demand to keep the "
                              "entered E[D] and s(D)",
                          in.sdDemand);
        }
        // The fit's phase count trunc(1 / a), a the squared coefficient of variation.
        const Real ratio = in.sdDemand / in.meanDemand;
        const Real a = ratio * ratio;
        if (!(1 / a < static_cast<Real>(maxPhases + 1))) {
            const Real least = in.meanDemand / std::sqrt(static_cast<Real>(maxPhases));
            return Refuse(InputField::SdDemand,
                          "must be 0 (demand without variation) or at least " + Shown(least) +
                              ", E[D] / " + Shown(std::sqrt(static_cast<Real>(maxPhases))) +
                              ": with less, each demand is drawn as the sum of more than " +
                              std::to_string(maxPhases) + " random phases, and " + consequence,
                          in.sdDemand);
        }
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
    if (auto m = TooLarge(InputField::HoldingCost, in.holdingCost)) return m;
    if (auto m = Negative(InputField::PenaltyCost, in.penaltyCost)) return m;
    if (auto m = TooLarge(InputField::PenaltyCost, in.penaltyCost)) return m;
    return std::nullopt;
}

}  // namespace

std::optional<InputRefusal> RefuseFieldText(InputField field, std::string_view text) {
    if (ReadWholeNumber(text)) return std::nullopt;
    return InputRefusal{field, std::string(FieldName(field)) + " must be a number (it reads \"" +
                                   std::string(text) + "\")."};
}

std::optional<std::string> ValidateDemandAndLeadTime(const ModelInputs& in) {
    return MessageOf(DemandAndLeadTime(in, kMaxExperimentPhases, kExperimentTooSlow));
}

std::optional<InputRefusal> RefuseExperimentInputs(const ModelInputs& in) {
    if (auto m = DemandAndLeadTime(in, kMaxExperimentPhases, kExperimentTooSlow)) return m;
    if (auto m = Costs(in)) return m;
    if (auto m = Negative(InputField::BaseStockLevel, in.baseStockLevel)) return m;
    if (auto m = TooLarge(InputField::BaseStockLevel, in.baseStockLevel)) return m;
    if (auto m = Negative(InputField::OrderQuantity, in.orderQuantity)) return m;
    if (auto m = TooLarge(InputField::OrderQuantity, in.orderQuantity)) return m;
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
    if (auto m = DemandAndLeadTime(in, kMaxOptimizationPhases, kOptimizationRepeats)) return m;
    if (auto m = Costs(in)) return m;
    if (!(in.holdingCost > 0))
        return Refuse(InputField::HoldingCost, "must be greater than 0", in.holdingCost);
    return std::nullopt;
}

std::optional<std::string> ValidateOptimizationInputs(const ModelInputs& in) {
    return MessageOf(RefuseOptimizationInputs(in));
}

std::optional<std::string> RefuseCountText(std::string_view name, std::string_view text) {
    if (ReadWholeNumber(text)) return std::nullopt;
    return std::string(name) + " must be a number (it reads \"" + std::string(text) + "\").";
}

std::optional<std::string> ValidateCount(std::string_view name, Real x, int least, int most) {
    if (!std::isfinite(x))
        return std::string(name) + " must be a finite number (it reads " + Shown(x) + ").";
    if (x != std::floor(x) || x < least || x > most) {
        return std::string(name) + " must be a whole number from " + std::to_string(least) +
               " to " + std::to_string(most) + " (it reads " + Shown(x) + ").";
    }
    return std::nullopt;
}

std::string QuotedValue(Real x) { return Shown(x); }

}  // namespace quendar
