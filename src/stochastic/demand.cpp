#include "stochastic/demand.h"

namespace quendar {

DemandStreams SeededDemandStreams(int seedCount) {
    const SeedTable seeds = FillSeedTable(seedCount);
    return {RandomStream{seeds[3]}, RandomStream{seeds[4]}};
}

DemandModel MakeDemandModel(const ModelInputs& inputs) {
    switch (inputs.demand.kind) {
        case DemandKind::TwoMoment:
            break;
        case DemandKind::Poisson:
            return {MakePoissonDemand(inputs.meanDemand)};
        case DemandKind::NegativeBinomial:
            return {MakeNegativeBinomialDemand(inputs.meanDemand, inputs.sdDemand)};
        case DemandKind::Empirical:
            return {MakeObservedDemand(inputs.demand.observations)};
    }
    return {MakeTwoMomentDemand(inputs.meanDemand, inputs.sdDemand)};
}

DemandKind KindOf(const DemandModel& model) {
    if (std::holds_alternative<TwoMomentDemand>(model.form)) return DemandKind::TwoMoment;
    if (const auto* counts = std::get_if<CountDemand>(&model.form)) return counts->kind;
    return DemandKind::Empirical;
}

Real MeanDemand(const DemandModel& model) {
    if (const auto* twoMoment = std::get_if<TwoMomentDemand>(&model.form))
        return twoMoment->meanDemand;
    if (const auto* counts = std::get_if<CountDemand>(&model.form)) return counts->meanDemand;
    return std::get<ObservedDemand>(model.form).observations->mean;
}

Real SdDemand(const DemandModel& model) {
    if (const auto* twoMoment = std::get_if<TwoMomentDemand>(&model.form))
        return twoMoment->sdDemand;
    if (const auto* counts = std::get_if<CountDemand>(&model.form)) return counts->sdDemand;
    return std::get<ObservedDemand>(model.form).observations->sd;
}

UniformsPerDraw MostUniformsPerDraw(const DemandModel& model) {
    if (const auto* twoMoment = std::get_if<TwoMomentDemand>(&model.form)) {
        if (twoMoment->demandCv2 == 0) return {};
        return {1, MostPhasesPerDraw(*twoMoment)};
    }
    // An inverse transform, or a pick among the observations: one uniform, every draw.
    return {1, 0};
}

const DemandLattice* LatticeOf(const DemandModel& model) {
    if (const auto* counts = std::get_if<CountDemand>(&model.form)) return counts->lattice.get();
    if (const auto* observed = std::get_if<ObservedDemand>(&model.form))
        return observed->lattice.get();
    return nullptr;
}

}  // namespace quendar
