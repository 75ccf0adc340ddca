#include "stochastic/replication_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "demand_models.h"
#include "stochastic/demand.h"
#include "stochastic/demand_sequence.h"

namespace quendar {
namespace {

constexpr std::int64_t kPeriods = 102000;  // the longest run of an optimization, warm-up included

// On the generator's cycle each seed of the table lies kSeedSpacing draws after the one before.
TEST(ReplicationStreams, SeedsAreEvenlySpacedOnTheCycle) {
    const SeedTable seeds = FillSeedTable(18);
    for (int i = 1; i < 18; ++i) EXPECT_EQ(AdvanceStream(seeds[i], kSeedSpacing), seeds[i + 1]);
    // No shorter distance leads from seed 3 to seed 4.
    RandomStream stream{seeds[3]};
    for (std::int64_t n = 1; n < kSeedSpacing; ++n) {
        DrawUniform(stream);
        ASSERT_NE(stream.state, seeds[4]) << n;
    }
}

struct DrawCase {
    Real sd;
    RunDraws most;  // for E[D] 100 over kPeriods periods
};

// The bound on a run's draws, known for the fits of E[D] 100: none for s(D) 0; for s(D) 100 an
// exponential demand (mixProb 1: one phase always); for s(D) 250 two branches of one phase; for
// s(D) 30 (a = 0.09) Erlang 11 or 12, for s(D) 10 Erlang 99 or 100 (a = 0.1 * 0.1 rounds to just
// above 0.01, and 1 / a to just below 100). The draws of a run never exceed the bound.
TEST(MostDrawsOfRun, BoundsTheDrawsOfEveryRun) {
    const DrawCase table[] = {
        {0, {0, 0}},
        {100, {kPeriods, kPeriods}},
        {250, {kPeriods, kPeriods}},
        {30, {kPeriods, 12 * kPeriods}},
        {10, {kPeriods, 100 * kPeriods}},
    };
    for (const DrawCase& row : table) {
        const DemandModel model = fixtures::TwoMomentModel(100, row.sd);
        const RunDraws most = MostDrawsOfRun(model, kPeriods);
        EXPECT_EQ(most, row.most) << "s(D) " << static_cast<double>(row.sd);
        const DemandSequence drawn =
            DrawDemandSequence(model, SeededDemandStreams(6), static_cast<std::size_t>(kPeriods));
        EXPECT_LE(drawn.phaseDraws.back(), most.phase) << static_cast<double>(row.sd);
        // The choice stream draws once per period, or never.
        const DemandStreams after = StreamsAfterDraws(drawn, drawn.demands.size());
        EXPECT_EQ(after.choiceStream.state,
                  AdvanceStream(SeededDemandStreams(6).choiceStream.state, most.choice));
    }
}

TEST(MostReplications, CountsTheStretchesThatFitTheCycle) {
    const struct {
        RunDraws perRun;
        std::int64_t most;
    } table[] = {
        // (67099546 - 120633 - 102000) / 204000
        {{kPeriods, kPeriods}, 327},
        // (67099546 - 120633 - 1224000) / 1326000
        {{kPeriods, 12 * kPeriods}, 49},
        {{0, 0}, kUnlimitedReplications},
        // A phase stretch that leaves room for the optimization's alone.
        {{kPeriods, kCycleLength - kSeedSpacing}, 0},
        // One that comes round to seed 3, and a choice stretch that reaches seed 4.
        {{kPeriods, kCycleLength - kSeedSpacing + 1}, -1},
        {{kSeedSpacing + 1, 1}, -1},
    };
    for (const auto& row : table) {
        EXPECT_EQ(MostReplications(row.perRun), row.most)
            << row.perRun.choice << " " << row.perRun.phase;
    }
}

// The place of a state on the generator's cycle: the n with 8192^n = state (mod m), found by
// baby steps and giant steps (m - 1 < 8192^2).
class CyclePositions {
  public:
    CyclePositions() {
        std::int64_t x = 1;
        for (std::int64_t j = 0; j < kSteps; ++j) {
            baby.emplace(x, j);
            x = MultiplyModulo(x, 8192);
        }
        giant = AdvanceStream(1, kCycleLength - kSteps);  // 8192^-kSteps
    }
    std::int64_t operator()(std::int64_t state) const {
        std::int64_t y = state;
        for (std::int64_t i = 0; i < kSteps; ++i) {
            if (const auto found = baby.find(y); found != baby.end()) {
                return (i * kSteps + found->second) % kCycleLength;
            }
            y = MultiplyModulo(y, giant);
        }
        return -1;
    }

  private:
    static constexpr std::int64_t kSteps = 8192;
    std::unordered_map<std::int64_t, std::int64_t> baby;
    std::int64_t giant = 0;
};

// A stream from `start` that draws `draws` uniforms takes the states of the cycle positions
// after the start's: position(start) + 1 .. + draws.
struct Stretch {
    std::int64_t start;
    std::int64_t draws;
};

std::vector<Stretch> Stretches(const RunDraws& perRun, std::int64_t replications) {
    const DemandStreams optimization = SeededDemandStreams(6);
    std::vector<Stretch> stretches{{optimization.choiceStream.state, perRun.choice},
                                   {optimization.phaseStream.state, perRun.phase}};
    for (std::int64_t r = 1; r <= replications; ++r) {
        const DemandStreams streams = ReplicationStreams(perRun, r);
        stretches.push_back({streams.choiceStream.state, perRun.choice});
        stretches.push_back({streams.phaseStream.state, perRun.phase});
    }
    return stretches;
}

// Whether the stretches share no position: in the order of their starts on the cycle, each ends
// before the next begins, the last before the first comes round again.
bool Disjoint(const CyclePositions& position, const std::vector<Stretch>& stretches) {
    std::vector<std::pair<std::int64_t, std::int64_t>> placed;
    for (const Stretch& s : stretches) placed.emplace_back(position(s.start), s.draws);
    std::sort(placed.begin(), placed.end());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const std::int64_t next =
            i + 1 < placed.size() ? placed[i + 1].first : placed.front().first + kCycleLength;
        if (placed[i].first + placed[i].second > next) return false;
    }
    return true;
}

// The streams of as many replications as fit share no state with each other or with the
// optimization's streams over the longest run; one replication more would. The design-time
// demand (one phase a period) and s(D) 30 (up to twelve).
TEST(ReplicationStreams, AreDisjointUpToTheMostThatFit) {
    const CyclePositions position;
    const SeedTable seeds = FillSeedTable(4);
    ASSERT_EQ(position(seeds[4]) - position(seeds[3]), kSeedSpacing);
    for (const RunDraws perRun :
         {RunDraws{kPeriods, kPeriods}, RunDraws{kPeriods, 12 * kPeriods}}) {
        const std::int64_t most = MostReplications(perRun);
        const std::string name = "phases " + std::to_string(perRun.phase);
        EXPECT_TRUE(Disjoint(position, Stretches(perRun, most))) << name;
        EXPECT_FALSE(Disjoint(position, Stretches(perRun, most + 1))) << name;
    }
}

// The same drawn out state by state for the stretches at both ends of the layout: the
// optimization's, the first two replications' and the last one's share no state; the
// replication after the last shares states with the optimization's choice stream.
TEST(ReplicationStreams, DrawNoStateTwice) {
    const RunDraws perRun{kPeriods, kPeriods};
    const std::int64_t most = MostReplications(perRun);
    std::vector<bool> drawn(static_cast<std::size_t>(kModulus), false);
    const auto twice = [&](const Stretch& stretch) {
        std::int64_t count = 0;
        RandomStream stream{stretch.start};
        for (std::int64_t n = 0; n < stretch.draws; ++n) {
            DrawUniform(stream);
            if (drawn[static_cast<std::size_t>(stream.state)]) ++count;
            drawn[static_cast<std::size_t>(stream.state)] = true;
        }
        return count;
    };
    const std::vector<Stretch> all = Stretches(perRun, most + 1);
    const std::size_t last = all.size() - 2;  // replication most + 1
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                          std::size_t{4}, std::size_t{5}, last - 2, last - 1}) {
        EXPECT_EQ(twice(all[i]), 0) << i;
    }
    // It comes round into the first 35087 states of the choice stream after seed 3.
    EXPECT_EQ(
        twice(all[last]) + twice(all[last + 1]),
        (most + 1) * (perRun.choice + perRun.phase) + kSeedSpacing + perRun.phase - kCycleLength);
}

// The streams start where the layout puts them: replication 1's choice stream right after the
// optimization's phase stretch, and replication r's does not depend on how many there are.
TEST(ReplicationStreams, StartWhereThePreviousStretchEnds) {
    const RunDraws perRun{kPeriods, 3 * kPeriods};
    const std::int64_t seed4 = SeededDemandStreams(6).phaseStream.state;
    std::int64_t offset = perRun.phase;
    std::vector<std::int64_t> starts{SeededDemandStreams(6).choiceStream.state, seed4};
    for (int r = 1; r <= 5; ++r) {
        const DemandStreams streams = ReplicationStreams(perRun, r);
        EXPECT_EQ(streams.choiceStream.state, AdvanceStream(seed4, offset)) << r;
        EXPECT_EQ(streams.phaseStream.state, AdvanceStream(seed4, offset + perRun.choice)) << r;
        offset += perRun.choice + perRun.phase;
        for (std::int64_t start : starts) {
            EXPECT_NE(streams.choiceStream.state, start) << r;
            EXPECT_NE(streams.phaseStream.state, start) << r;
        }
        starts.push_back(streams.choiceStream.state);
        starts.push_back(streams.phaseStream.state);
    }
}

}  // namespace
}  // namespace quendar
