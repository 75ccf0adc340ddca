#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/real.h"
#include "stochastic/demand.h"

namespace quendar {

// The demands that one pair of streams gives under one model, draw after draw. The draws do not
// depend on what a simulation does with them, so every evaluation run of an optimization faces
// this same sequence: it is drawn once and read instead of drawn again.
struct DemandSequence {
    DemandModel model;
    DemandStreams start;
    std::vector<Real> demands;  // draw n at index n - 1
    // The uniforms the phase stream gave to draws 1 .. n, at index n - 1; the choice stream gives
    // each draw choicePerDraw.
    std::vector<std::int64_t> phaseDraws;
    std::int64_t choicePerDraw = 0;
};

// The first `count` draws from `start`, equal bit for bit to as many calls of DrawDemand. With many
// phases per draw of the two-moment fit the logarithms are shared among `threads` threads; the
// floating-point exception flags they raise are raised in the calling thread too.
DemandSequence DrawDemandSequence(const DemandModel& model, const DemandStreams& start,
                                  std::size_t count, int threads = 1);

// The streams after the first `draws` draws of the sequence (at most its length).
DemandStreams StreamsAfterDraws(const DemandSequence& sequence, std::size_t draws);

}  // namespace quendar
