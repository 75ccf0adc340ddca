#pragma once

#include <cstdint>
#include <limits>

#include "stochastic/demand.h"
#include "stochastic/random_stream.h"

namespace quendar {

// Further demand streams for replications of a run, beside the optimization's own.
//
// The generator is one cycle: from any state, the draws run through all m - 1 = 67 099 546
// non-zero states before they repeat, so every stream is a stretch of that cycle, and two
// streams are independent exactly when their stretches do not overlap. On the cycle, seed i + 1
// of the table lies kSeedSpacing draws after seed i (36855, the factor from one seed to the next,
// is 8192^120633 mod m). The optimization's choice stream starts at seed 3 and its phase stream
// at seed 4, 120 633 draws further on.
//
// A run of the optimization makes at most P periods (P = 102 000: 2 000 warm-up and 100 000
// measured); each period draws one uniform from the choice stream and, from the phase stream,
// the phases of the branch the choice picks: at most P choice draws c and P times the longer
// branch's phases p per run (RunDraws). So the optimization takes the stretch of c draws after
// seed 3 and that of p draws after seed 4. Replication r = 1, 2, ... takes the next two stretches
// of the cycle in turn: its choice stream starts p + (r - 1)(c + p) draws after seed 4, its phase
// stream c draws later. The stretches follow one another without a gap and without overlap until
// they come round to seed 3 again: K replications fit when
//     kSeedSpacing + p + K (c + p) <= m - 1,
// and MostReplications gives the largest such K. The replications' streams thus depend on the
// demand's fit through p, and replication r is the same for every K.

inline constexpr std::int64_t kCycleLength = kModulus - 1;
inline constexpr std::int64_t kSeedSpacing = 120633;

// The most draws one run of `periods` periods makes from each stream: `periods` times the most
// uniforms a draw of the demand model takes from it (for the two-moment fit: none without
// variance in the demand; otherwise one choice and the phases of the longer branch the choice can
// pick).
struct RunDraws {
    std::int64_t choice = 0;
    std::int64_t phase = 0;
    friend bool operator==(const RunDraws&, const RunDraws&) = default;
};
RunDraws MostDrawsOfRun(const DemandModel& model, std::int64_t periods);

// The largest K for which the stretches of K replications and of the optimization are disjoint;
// kUnlimitedReplications when the runs draw nothing, and -1 when the optimization's own two
// stretches already overlap (a choice stretch longer than kSeedSpacing, or a phase stretch that
// comes round to seed 3).
inline constexpr std::int64_t kUnlimitedReplications = std::numeric_limits<std::int64_t>::max();
std::int64_t MostReplications(const RunDraws& perRun);

// The streams replication r (from 1) starts from, for runs drawing at most `perRun`.
DemandStreams ReplicationStreams(const RunDraws& perRun, std::int64_t replication);

}  // namespace quendar
