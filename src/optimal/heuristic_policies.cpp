/*
 * Turns ordering policies into functions of a chain state, the outstanding orders and the stock in
 * units, and finds their long-run costs on a bounded state space. The rules hold their parameters
 * by value, and LatticeOfChain prepares the distribution the fixed-P3 rule reads. EvaluateOnChain
 * builds a chain, has the rule evaluated on it and starts again with a larger budget when the rule
 * orders past it. OptimizeCappedBaseStock calls it for one pair of level and cap after another.
 */
#include "optimal/heuristic_policies.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "policies/order_rules.h"
#include "stochastic/carried_stock.h"

namespace quendar {
namespace {

// Each policy's cost to this share: far finer than the differences the search between
// neighbouring parameters must tell apart.
constexpr Real kEvaluationTolerance = 1e-8L;
// The budget grows by this share (and a unit) while a policy orders beyond it.
constexpr Real kBudgetGrowth = 1.25L;

}  // namespace

OrderRule BaseStockRule(std::int64_t baseStockLevel) {
    return [baseStockLevel](std::span<const std::int32_t> lead, std::int32_t stock) {
        const std::int64_t position = PositionOf(lead, stock);
        return static_cast<std::int32_t>(std::max<std::int64_t>(baseStockLevel - position, 0));
    };
}

OrderRule CappedBaseStockRule(std::int64_t baseStockLevel, std::int64_t cap) {
    return [baseStockLevel, cap](std::span<const std::int32_t> lead, std::int32_t stock) {
        const std::int64_t position = PositionOf(lead, stock);
        // The zero floor comes before the cap: level 10, position 3 and cap 4 give min(7, 4) = 4,
        // and position 12 gives 0.
        return static_cast<std::int32_t>(
            std::min(std::max<std::int64_t>(baseStockLevel - position, 0), cap));
    };
}

std::shared_ptr<const DemandLattice> LatticeOfChain(const ChainDemand& demand) {
    auto lattice = std::make_shared<DemandLattice>();
    lattice->step = demand.step;
    lattice->exact = true;
    lattice->pmf = demand.pmf;
    // cdf[k] becomes P(D <= k step) as a running sum: a pmf of 0.2, 0.5, 0.3 gives 0.2, 0.7, 1.
    Real sum = 0;
    for (const Real p : demand.pmf) {
        sum = sum + p;
        lattice->cdf.push_back(sum);
    }
    return lattice;
}

OrderRule FixedP3Rule(std::shared_ptr<const DemandLattice> lattice, std::int32_t leadTime,
                      Real targetP3, Real meanDemand, Real step) {
    return [=](std::span<const std::int32_t> lead, std::int32_t stock) -> std::int32_t {
        // The rule's pipeline: entry j (1 .. L - 1) arrives j periods on; lead holds the newest
        // outstanding order first.
        std::vector<Real> pipeline(static_cast<std::size_t>(leadTime) + 1, 0);
        // The lead has L - 1 entries, so the index runs backwards: for L = 3, j = 1 reads lead[1],
        // the older order, and j = 2 reads lead[0]. Entries 0 and L stay zero.
        for (std::int32_t j = 1; j < leadTime; ++j)
            pipeline[static_cast<std::size_t>(j)] =
                static_cast<Real>(lead[static_cast<std::size_t>(leadTime - 1 - j)]) * step;
        const Real onHand = static_cast<Real>(stock) * step;
        const Real order = LatticeFixedP3Order(CarriedStock(*lattice, pipeline, leadTime, onHand),
                                               targetP3, meanDemand);
        const Real units = std::nearbyint(order / step);
        // The order must be a multiple of step: with step 0.5, 3.5 is 7 units, while 3.7 is 7.4
        // and gives -1. The negated comparison also turns a NaN into -1, and the limit of 2e9
        // keeps the cast within 32 bits.
        if (!(std::fabs(order / step - units) <= 1e-9L) || units > 2e9L) return -1;
        return static_cast<std::int32_t>(units);
    };
}

ChainEvaluation EvaluateOnChain(const ChainDemand& demand, std::int32_t leadTime, Real holdingCost,
                                Real penaltyCost, std::int64_t budget, const OrderRule& rule,
                                Real maxStates, const ValueIterationControl& control) {
    ChainEvaluation result;
    for (;;) {
        // Counted before the chain is built, so a space over the limit is not allocated, on the
        // first pass or after a raise.
        if (SimplexStates::CountOf(leadTime, budget) > maxStates) {
            result.failure = "the states it reaches are more than the limit of " +
                             std::to_string(static_cast<std::int64_t>(maxStates));
            return result;
        }
        const LostSalesChain chain =
            MakeLostSalesChain(demand, leadTime, holdingCost, penaltyCost, budget);
        EvaluationTarget target;
        target.rewards = {&chain.periodCost};
        target.relativeTolerance = kEvaluationTolerance;
        const PolicyEvaluation evaluation = EvaluatePolicy(chain, rule, target, control);
        // Tested first because an evaluation on too small a space is dropped whole, its failure
        // included. A budget of 10 becomes at least ceil(12.5) + 1 = 14; the added unit lets a
        // budget of 0 grow too.
        if (evaluation.positionBeyond > 0) {
            budget = std::max(
                evaluation.positionBeyond,
                static_cast<std::int64_t>(std::ceil(static_cast<Real>(budget) * kBudgetGrowth)) +
                    1);
            continue;
        }
        result.cancelled = evaluation.cancelled;
        result.failure = evaluation.failure;
        result.states = evaluation.states;
        result.sweeps = evaluation.sweeps;
        // After a cancellation or failure both bounds stay 0, so Costs() has a meaning only once
        // those two fields are checked.
        if (!evaluation.cancelled && !evaluation.failure) {
            result.lower = evaluation.lower[0];
            result.upper = evaluation.upper[0];
        }
        return result;
    }
}

CappedBaseStockOptimum OptimizeCappedBaseStock(const ChainDemand& demand, std::int32_t leadTime,
                                               Real holdingCost, Real penaltyCost,
                                               std::int64_t startLevel, Real maxStates,
                                               const ValueIterationControl& control) {
    CappedBaseStockOptimum best;
    // Insertion into a std::map leaves its elements where they are, so the pointers kept in Point
    // stay valid while the search adds entries. Only finished evaluations go in.
    std::map<std::pair<std::int64_t, std::int64_t>, ChainEvaluation> seen;
    std::optional<std::string> failure;
    bool cancelled = false;
    const auto stopped = [&] { return cancelled || failure.has_value(); };
    const auto evaluate = [&](std::int64_t s, std::int64_t r) -> const ChainEvaluation* {
        const auto key = std::make_pair(s, r);
        if (auto it = seen.find(key); it != seen.end()) return &it->second;
        // The level doubles as the starting budget: from a position of at most s the rule never
        // orders past s.
        ChainEvaluation e = EvaluateOnChain(demand, leadTime, holdingCost, penaltyCost, s,
                                            CappedBaseStockRule(s, r), maxStates, control);
        ++best.evaluations;
        if (e.cancelled) cancelled = true;
        if (e.failure) failure = e.failure;
        if (stopped()) return nullptr;
        return &seen.emplace(key, e).first->second;
    };
    // The best S for a cap r, by steps of one from `from` while the cost falls.
    struct Point {
        std::int64_t s = 0;
        const ChainEvaluation* evaluation = nullptr;
    };
    const auto bestLevel = [&](std::int64_t r, std::int64_t from) -> Point {
        Point at{std::max<std::int64_t>(from, 1), nullptr};
        at.evaluation = evaluate(at.s, r);
        if (!at.evaluation) return {};
        // Up first, then down. After a successful climb the first step down finds the level just
        // left in the map, dearer than the present one, and ends at once.
        for (const std::int64_t direction : {1, -1}) {
            for (;;) {
                const std::int64_t s = at.s + direction;
                if (s < 1) break;
                const ChainEvaluation* e = evaluate(s, r);
                if (!e) return {};
                if (!(e->Costs() < at.evaluation->Costs())) break;
                at = {s, e};
            }
        }
        return at;
    };
    // The best cap, by steps of one from twice the mean demand: a cap that is never reached
    // gives the same policy as a larger one, so equal costs move it down.
    std::int64_t r =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(2 * demand.mean)));
    Point at = bestLevel(r, startLevel);
    while (at.evaluation) {
        bool moved = false;
        if (r > 1) {
            const Point down = bestLevel(r - 1, at.s);
            // A stopped search returns a Point without an evaluation, so this test must come
            // before the dereference.
            if (stopped()) break;
            if (!(down.evaluation->Costs() > at.evaluation->Costs())) {
                r = r - 1;
                at = down;
                moved = true;
            }
        }
        if (!moved) {
            const Point up = bestLevel(r + 1, at.s);
            if (stopped()) break;
            if (up.evaluation->Costs() < at.evaluation->Costs()) {
                r = r + 1;
                at = up;
                moved = true;
                // Keep climbing while it pays.
                for (;;) {
                    const Point next = bestLevel(r + 1, at.s);
                    if (stopped() || !(next.evaluation->Costs() < at.evaluation->Costs())) break;
                    r = r + 1;
                    at = next;
                }
                // A larger cap needs a strict gain, and the search ends after the climb without
                // trying smaller caps again, so it cannot swing between caps of equal cost.
                break;
            }
        }
        if (!moved) break;
    }
    if (stopped() || !at.evaluation) {
        best.evaluation.cancelled = cancelled;
        best.evaluation.failure = failure;
        return best;
    }
    best.baseStockLevel = at.s;
    best.cap = r;
    best.evaluation = *at.evaluation;
    return best;
}

}  // namespace quendar
