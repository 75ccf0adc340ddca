#pragma once

#include <variant>

#include "common/real.h"
#include "stochastic/demand.h"

namespace quendar::fixtures {

// Demand drawn from the two-moment fit to E[D] and s(D).
inline DemandModel TwoMomentModel(Real meanDemand, Real sdDemand) {
    return {MakeTwoMomentDemand(meanDemand, sdDemand)};
}

// The fit of a two-moment demand model.
inline const DemandFit& FitOf(const DemandModel& model) {
    return std::get<TwoMomentDemand>(model.form).fit;
}

}  // namespace quendar::fixtures
