/*
 * Renders the demand's distribution from one set of inputs in two forms, a JSON object on one line
 * and a line of plain text. Both functions give nullopt for the two-moment fit, so a caller tests
 * the result before adding a demand entry. The negative binomial's size and probability are read
 * from a demand model built on the spot.
 */
#include "report/demand_output.h"

#include <cstdio>

#include "common/json_writer.h"
#include "stochastic/demand.h"

namespace quendar {
namespace {

std::string Shown(Real x) {
    char text[64];
    // Ten significant digits without trailing zeros: 5 gives "5", the root of 5 gives
    // "2.236067977". The L in the format requires Real to be long double.
    std::snprintf(text, sizeof text, "%.10Lg", x);
    return text;
}

}  // namespace

std::optional<std::string> DemandJson(const ModelInputs& inputs) {
    const DemandChoice& demand = inputs.demand;
    if (demand.kind == DemandKind::TwoMoment) return std::nullopt;
    json::Members members;
    members.AddString("model", DemandInfo(demand.kind).name);
    // Empirical demand without observations still gets its model, mean and sd.
    if (demand.kind == DemandKind::Empirical && demand.observations) {
        members.Add("observations",
                    json::Integer(static_cast<std::int64_t>(demand.observations->values.size())));
    }
    members.AddNumber("mean", inputs.meanDemand).AddNumber("sd", inputs.sdDemand);
    if (demand.kind == DemandKind::NegativeBinomial) {
        const DemandModel model = MakeDemandModel(inputs);
        // std::get throws if the model built for this kind holds another form.
        const CountDemand& counts = std::get<CountDemand>(model.form);
        members.AddNumber("size", counts.size).AddNumber("probability", counts.probability);
    }
    // Tested again so that these members follow mean and sd.
    if (demand.kind == DemandKind::Empirical && demand.observations) {
        members.Add("whole", json::Bool(demand.observations->whole));
        if (!demand.source.empty()) members.AddString("file", demand.source);
    }
    return members.Inline();
}

std::optional<std::string> DemandText(const ModelInputs& inputs) {
    const DemandChoice& demand = inputs.demand;
    if (demand.kind == DemandKind::TwoMoment) return std::nullopt;
    std::string text = std::string("Demand: ") + DemandInfo(demand.kind).name;
    if (demand.kind == DemandKind::Empirical && demand.observations) {
        text += ", " + std::to_string(demand.observations->values.size()) + " observations";
        if (!demand.source.empty()) text += " of " + demand.source;
    }
    text += ", E[D] " + Shown(inputs.meanDemand) + ", s(D) " + Shown(inputs.sdDemand);
    if (demand.kind == DemandKind::NegativeBinomial) {
        const DemandModel model = MakeDemandModel(inputs);
        const CountDemand& counts = std::get<CountDemand>(model.form);
        text += " (size " + Shown(counts.size) + ", probability " + Shown(counts.probability) + ")";
    }
    return text + "\n";
}

}  // namespace quendar
