#include <cmath>

#include "common/fp_faults.h"
#include "common/number_text.h"
#include "experiment/experiment.h"
#include "fuzz_targets.h"
#include "model/inputs.h"
#include "model/validation.h"

namespace quendar::fuzz {

// The eight model inputs and the simulation speed as field texts, one per line; the validation and,
// for accepted inputs, an initiation and a few periods.
void ExperimentTarget(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> fields = FieldTexts(data, size, 9);
    const ModelInputs inputs = ReadModelInputs(fields);
    const Real speed = ReadNumber(fields[8]);
    if (const auto message = ValidateSimulationSpeed(speed)) {
        Require(!message->empty(), "a refusal has a message");
    } else {
        Require(PauseMilliseconds(speed) >= 0, "a pause is never negative");
    }
    if (const auto message = ValidateExperimentInputs(inputs)) {
        Require(!message->empty(), "a refusal has a message");
        return;
    }
    // Each draw takes one uniform per phase; keep every input quick.
    const Real ratio = inputs.meanDemand / inputs.sdDemand;
    if (inputs.sdDemand > 0 && ratio * ratio > 20000) return;
    Experiment experiment = InitiateExperiment(inputs);
    Require(experiment.leadTime >= 1 && experiment.leadTime <= kMaxLeadTime, "lead time in range");
    for (int t = 0; t < 3; ++t) {
        const PeriodOutcome outcome = AdvanceOnePeriod(experiment);
        if (outcome.fault) return;  // reported to the user as a message
        Require(outcome.views.size() == 3, "three policies per period");
        for (const PolicyState& s : experiment.policies) {
            Require(std::isfinite(s.onHand) && s.onHand >= 0, "stock finite and not negative");
            Require(std::isfinite(s.costSum), "costs finite");
        }
    }
}

}  // namespace quendar::fuzz
