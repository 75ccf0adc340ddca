#pragma once

#include <vector>

#include "common/real.h"
#include "stochastic/demand.h"

namespace quendar {

// The state of one simulated policy.
struct PolicyState {
    DemandModel demand;  // meanDemand, sdDemand, demandCv2 and the fit
    DemandStreams streams;
    Real targetP3 = 0;
    Real onHand = 0;
    Real inventoryPosition = 0;
    std::vector<Real>
        pipeline;         // entries 1 .. L; entry j arrives at the start of the j-th coming period
    Real lastDemand = 0;  // the demand drawn last
    Real period = 0;
    Real costSum = 0;
    Real inventorySum = 0;
    Real lostSum = 0;
    Real stockoutCount = 0;
    Real demandSum = 0;
    Real orderSum = 0;
    Real orderSumSq = 0;
    Real orderCount = 0;
    Real intervalSum = 0;
    Real intervalSumSq = 0;
    Real intervalCount = 0;
    friend bool operator==(const PolicyState&, const PolicyState&) = default;
};

}  // namespace quendar
