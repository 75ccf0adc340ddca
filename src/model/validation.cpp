#include "model/validation.h"

#include <cmath>

#include "common/number_text.h"
#include "model/inputs.h"
#include "optimization/cost_grid.h"
#include "optimization/replications.h"
#include "stochastic/replication_streams.h"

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

// A count from `least` to `most`: finite and whole.
std::optional<std::string> WholeCount(const char* name, Real x, int least, int most) {
    if (!std::isfinite(x))
        return std::string(name) + " must be a finite number (it reads " + Shown(x) + ").";
    if (x != std::floor(x) || x < least || x > most) {
        return std::string(name) + " must be a whole number from " + std::to_string(least) +
               " to " + std::to_string(most) + " (it reads " + Shown(x) + ").";
    }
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

std::optional<std::string> RefuseCountText(std::string_view name, std::string_view text) {
    if (ReadWholeNumber(text)) return std::nullopt;
    return std::string(name) + " must be a number (it reads \"" + std::string(text) + "\").";
}

std::optional<std::string> ValidateReplications(const ModelInputs& inputs, Real replications) {
    if (auto m = WholeCount("Replications", replications, kMinReplications, kMaxReplications))
        return m;
    const RunDraws draws = MostDrawsOfEvaluationRun(inputs);
    const std::int64_t most = MostReplications(draws);
    if (replications <= static_cast<Real>(most)) return std::nullopt;
    const std::string cycle =
        "the random generator's cycle of " + std::to_string(kCycleLength) + " states";
    const std::string perRun = std::to_string(draws.choice) + " uniforms to pick the demand's " +
                               "branches and " + std::to_string(draws.phase) +
                               " for its exponential phases";
    if (most < kMinReplications) {
        return "Replications are not possible for these inputs (it reads " + Shown(replications) +
               "): a run draws up to " + perRun + ", and " + cycle +
               " holds fewer than 2 such replications beside the optimization's own draws.";
    }
    return "Replications must be at most " + std::to_string(most) + " for these inputs (it reads " +
           Shown(replications) + "): the runs of each replication draw up to " + perRun + ", and " +
           cycle + " holds no more beside the optimization's own draws without reusing one.";
}

std::optional<std::string> ValidateGridIntervals(Real intervals) {
    return WholeCount("Grid intervals", intervals, kMinGridIntervals, kMaxGridIntervals);
}

}  // namespace quendar
