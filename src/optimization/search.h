#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/real.h"
#include "optimization/evaluation.h"
#include "optimization/search_point.h"

namespace quendar {

// What a BS or FOQ search leaves that the P3 search reads when it repeats the search: the same
// inputs and seeds give the same runs, so the record stands for the repetition.
struct SearchRecord {
    Real result = 0;                  // optimalBaseStockLevel or optimalOrderQuantity
    std::vector<SearchPoint> points;  // every cost call, in order
    PolicyState policy;               // the policy after the last run, made at the result
    int evaluationRuns = 0;
    bool recordedInterval = false;  // some run recorded a stock-out interval
    Real intervalRatio = 0;         // the ratio the last of them left
};

// The evaluation state of one optimization with the results of its searches.
struct OptimizationState {
    EvaluationState evaluation;
    Real optimalBaseStockLevel = 0;
    Real optimalOrderQuantity = 0;
    // Left by OptimizeBaseStock and OptimizeOrderQuantity on this state.
    std::optional<SearchRecord> baseStockSearch;
    std::optional<SearchRecord> orderQuantitySearch;
    // Called after every evaluation run a search makes. It may throw SearchStopped to end the
    // search between two runs; the search holds nothing that needs cleaning up.
    std::function<void()> afterEvaluationRun;
    // Called before the P3 search's final run, the longest of the optimization: it measures the
    // result over as many periods as a BS or FOQ run, five times those of the search's runs.
    std::function<void()> beforeFinalP3Run;
};

// Ends a search, and the optimization, between two evaluation runs.
struct SearchStopped {
    std::optional<std::string>
        fault;  // the floating-point fault of the last run; nothing: cancelled
};

// What ends a piece of work made of evaluation runs between two of them: a flag that may be set
// from any thread or a signal handler (the runs poll it within too), or the caller's cancel.
struct RunGate {
    const std::atomic<bool>* stop = nullptr;
    std::function<bool()> cancelled;

    // Throws SearchStopped when stopped or cancelled, and else clears the fault flags: the
    // callbacks' own arithmetic is no fault of the work, and the flags of the last run have been
    // read by then.
    void Poll() const;
    // After an evaluation run, before anything counts it: throws SearchStopped when the stop flag
    // ended the run early (its figures, and perhaps faults, mean nothing) or when it raised a
    // fault.
    void CheckRun() const;
};

using CostFunction = std::function<Real(Real)>;

// Safety net for costs that never rise (the widening ends only where the cost at the moving end
// exceeds the cost at the start): each side widens at most this often.
inline constexpr int kMaxWideningRounds = 200;

struct BracketOutcome {
    bool wideningBounded = false;  // a side stopped at kMaxWideningRounds
};

// Minimizes cost from the starting value in `point` and writes the result back: the bracket
// [x0 / 2, 2 x0] around the middle x0 is widened until the cost at each end exceeds the middle
// cost (a moving end B goes to B + k (B - M)), then narrowed by probing the midpoints of both
// halves until it is no wider than relTolerance |M|, than 0.01, or maxSteps steps were made. The
// result is the mean of the three points; the last cost call is made there.
//
// The parameter has a lower limit, below which the cost is the cost at the limit plus a penalty:
// nothing cheaper lies there, so the lower end stops widening once it is below the limit. (The
// penalty alone would stop it only where it outweighs the costs, which at costs of 1e100 is many
// orders of magnitude below the limit.)
BracketOutcome BracketSearch(const CostFunction& cost, Real& point, int maxSteps, Real relTolerance,
                             Real expansionFactor, Real lowerLimit);

// One evaluation run each. Below the lower limit 0 the cost at the limit plus 10 per unit below.
Real PenalizedCostBS(OptimizationState& state, Real baseStockLevel);
Real PenalizedCostFOQ(OptimizationState& state, Real orderQuantity);

// Set optimalBaseStockLevel (start (L + 1) E[D], L unrounded) and optimalOrderQuantity (start
// E[D] / 2), each raised to its lower limit (0 and the order floor); the policy's accumulators
// hold the run at the result, which a result below the limit made at the limit.
BracketOutcome OptimizeBaseStock(OptimizationState& state);
BracketOutcome OptimizeOrderQuantity(OptimizationState& state);

// The P3 search moves the target until the stock-out interval ratio of an FP3 run equals this
// threshold, (p * 2 + h) / h.
Real P3Threshold(Real penaltyCost, Real holdingCost);

// The non-stockout fraction of the cheaper of the optimized BS and FOQ policies; a tie goes to BS.
Real StartingTargetP3(Real baseStockCost, Real baseStockFraction, Real orderQuantityCost,
                      Real orderQuantityFraction);

inline constexpr Real kP3Step = 0.02L;
inline constexpr Real kP3BracketWidth = 0.01L;

struct P3Bracket {
    Real lowerEnd = 0;
    Real upperEnd = 0;
    Real target = 0;               // the midpoint of the final bracket
    bool reachedRangeEnd = false;  // the stepping would have left (0, 1)
};

// ratioAt(target) makes one FP3 run at the target and returns the interval ratio it leaves.
using RatioFunction = std::function<Real(Real)>;

// From the start, steps the target by 0.02 against the sign of ratio - threshold until the sign
// changes (a ratio equal to the threshold keeps the stepping going); the start stays the far end
// of the bracket. Then bisects down to a width of 0.01 (a ratio equal to the threshold moves the
// lower end). A first ratio equal to the threshold makes both ends the start. The stepping stays
// inside (0, 1): when the next target would leave it, both ends are the last target reached.
P3Bracket SearchTargetP3(Real start, Real threshold, const RatioFunction& ratioAt);

struct P3SearchOutcome {
    bool reachedRangeEnd = false;
    Real threshold = 0;
    std::vector<SearchPoint> steps;  // every run of the search proper, final run excluded
};

// Repeats OptimizeBaseStock and OptimizeOrderQuantity, starts from the cheaper policy's
// non-stockout fraction and leaves the optimal target in evaluation.policy.targetP3, with the
// accumulators of a final run of 1000 + 100000 periods there. With the lever reuseSearches, a
// search already recorded on the state is not made again: its runs are counted
// (afterEvaluationRun is called for each) and what it left is restored; with twoThreads, the P3
// search's runs are made ahead on a second thread (P3RunsAhead).
P3SearchOutcome OptimizeTargetP3(OptimizationState& state);

}  // namespace quendar
