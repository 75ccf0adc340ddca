#include "stochastic/replication_streams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
        const DemandModel model = MakeDemandModel(100, row.sd);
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

// Draws out, state by state, the stretches of the optimization's two streams and of the streams
// of replications 1, 2, ... over their longest runs, and counts the states drawn twice.
class DrawnStates {
  public:
    explicit DrawnStates(const RunDraws& perRun) : perRun(perRun) {
        const DemandStreams optimization = SeededDemandStreams(6);
        Mark(optimization.choiceStream.state, perRun.choice);
        Mark(optimization.phaseStream.state, perRun.phase);
    }
    void AddReplication(std::int64_t r) {
        const DemandStreams streams = ReplicationStreams(perRun, r);
        Mark(streams.choiceStream.state, perRun.choice);
        Mark(streams.phaseStream.state, perRun.phase);
    }
    std::int64_t DrawnTwice() const { return twice; }

  private:
    void Mark(std::int64_t start, std::int64_t draws) {
        RandomStream stream{start};
        for (std::int64_t n = 0; n < draws; ++n) {
            DrawUniform(stream);
            const auto state = static_cast<std::size_t>(stream.state);
            if (drawn[state]) ++twice;
            drawn[state] = true;
        }
    }

    RunDraws perRun;
    std::vector<bool> drawn = std::vector<bool>(static_cast<std::size_t>(kModulus), false);
    std::int64_t twice = 0;
};

// The streams of as many replications as fit share no state with each other or with the
// optimization's streams over the longest run; one replication more would. The design-time
// demand (one phase a period) and s(D) 30 (up to twelve).
TEST(ReplicationStreams, AreDisjointUpToTheMostThatFit) {
    for (const RunDraws perRun :
         {RunDraws{kPeriods, kPeriods}, RunDraws{kPeriods, 12 * kPeriods}}) {
        const std::int64_t most = MostReplications(perRun);
        const std::string name = "phases " + std::to_string(perRun.phase);
        DrawnStates states(perRun);
        for (std::int64_t r = 1; r <= most; ++r) states.AddReplication(r);
        EXPECT_EQ(states.DrawnTwice(), 0) << name;
        states.AddReplication(most + 1);
        EXPECT_GT(states.DrawnTwice(), 0) << name;
    }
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
