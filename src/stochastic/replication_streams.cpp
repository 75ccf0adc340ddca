/*
 * Bounds the draws of one run, counts the replications that fit on the generator's cycle and finds
 * the states each one starts from.
 */
#include "stochastic/replication_streams.h"

namespace quendar {

RunDraws MostDrawsOfRun(const DemandModel& model, std::int64_t periods) {
    if (periods <= 0) return {};
    const UniformsPerDraw perDraw = MostUniformsPerDraw(model);
    return {periods * perDraw.choice, periods * perDraw.phase};
}

std::int64_t MostReplications(const RunDraws& perRun) {
    const std::int64_t c = perRun.choice;
    const std::int64_t p = perRun.phase;
    if (c == 0 && p == 0) return kUnlimitedReplications;
    if (c > kSeedSpacing || p > kCycleLength - kSeedSpacing) return -1;
    // With c = p = 102000 this is 66876913 / 204000, so 327 replications; the checks above keep
    // the numerator from going negative and the divisor from being 0.
    return (kCycleLength - kSeedSpacing - p) / (c + p);
}

DemandStreams ReplicationStreams(const RunDraws& perRun, std::int64_t replication) {
    const DemandStreams optimization = SeededDemandStreams(6);
    // kCycleLength draws lead back to the same state, so whole cycles can be dropped from any
    // offset.
    const std::int64_t c = perRun.choice % kCycleLength;
    const std::int64_t p = perRun.phase % kCycleLength;
    // The offset from seed 4, reduced on the cycle; r (c + p) < 2^63 for r, c, p below m.
    const std::int64_t r = (replication - 1) % kCycleLength;
    const std::int64_t choiceOffset = (p + r * (c + p) % kCycleLength) % kCycleLength;
    const std::int64_t seed4 = optimization.phaseStream.state;
    DemandStreams streams;
    streams.choiceStream.state = AdvanceStream(seed4, choiceOffset);
    streams.phaseStream.state = AdvanceStream(seed4, (choiceOffset + c) % kCycleLength);
    return streams;
}

}  // namespace quendar
