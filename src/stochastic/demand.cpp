#include "stochastic/demand.h"

namespace quendar {

DemandStreams SeededDemandStreams(int seedCount) {
    const SeedTable seeds = FillSeedTable(seedCount);
    return {RandomStream{seeds[3]}, RandomStream{seeds[4]}};
}

DemandModel MakeDemandModel(const ModelInputs& inputs) {
    return {MakeTwoMomentDemand(inputs.meanDemand, inputs.sdDemand)};
}

Real MeanDemand(const DemandModel& model) {
    return std::get<TwoMomentDemand>(model.form).meanDemand;
}

Real SdDemand(const DemandModel& model) { return std::get<TwoMomentDemand>(model.form).sdDemand; }

UniformsPerDraw MostUniformsPerDraw(const DemandModel& model) {
    const TwoMomentDemand& twoMoment = std::get<TwoMomentDemand>(model.form);
    if (twoMoment.demandCv2 == 0) return {};
    return {1, MostPhasesPerDraw(twoMoment)};
}

}  // namespace quendar
