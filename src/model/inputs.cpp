#include "model/inputs.h"

#include <cmath>

#include "common/number_text.h"

namespace quendar {

std::int32_t RoundedLeadTime(Real leadTime) {
    return static_cast<std::int32_t>(RoundHalfEven(leadTime));
}

void CompleteDemandInputs(ModelInputs& inputs) {
    switch (inputs.demand.kind) {
        case DemandKind::TwoMoment:
        case DemandKind::NegativeBinomial:
            return;
        case DemandKind::Poisson:
            inputs.sdDemand = std::sqrt(inputs.meanDemand);
            return;
        case DemandKind::Empirical:
            if (inputs.demand.observations) {
                inputs.meanDemand = inputs.demand.observations->mean;
                inputs.sdDemand = inputs.demand.observations->sd;
            }
            return;
    }
}

}  // namespace quendar
