#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/real.h"
#include "policies/fixed_p3_crossing_model.h"
#include "policies/order_rules.h"
#include "stochastic/demand.h"
#include "stochastic/no_stockout_evaluator.h"

namespace quendar {

// The orders of FixedP3Order for the periods of one run (one L, target, E[D] and s(D)), equal to
// them bit for bit, from about two exact evaluations of F per order instead of some twenty.
//
// The search needs only the sign of F - P3 at each step. Where the computed F does not fall across
// the target, every step at or below a point a with F(a) <= P3 is short and every step at or above
// a point b with F(b) > P3 suffices. So the rule guesses where F crosses the target (a model of the
// crossing over the stock and the outstanding orders, learnt from the orders before), finds that
// crossing in double precision, and evaluates F exactly at the two ends of the final bracket that
// the search reaches from there: when they enclose the target, the search as written takes the
// same path to the same bracket. Otherwise the search runs with every step decided by the exact
// evaluations so far, or evaluated.
//
// The computed F does fall in places, by up to about 1e-5: where a carried quantity lies deep in
// its tail, next to a boundary of its fit, for orders of a few units or less. Measured on millions
// of states, searched for adversarially, those falls lie above F = 0.99 for s(D) <= E[D]; for
// s(D) > E[D] they reach lower (0.93 at s(D) = 10 E[D]). The shortcut is taken only for
// s(D) <= E[D], targets below kMonotoneBelow, and stocks and orders for which no evaluation of F
// raises a fault flag, so that leaving evaluations out changes no flag either. Everywhere else, and
// in an order where an exact evaluation contradicts the measured region, every step evaluates F.
class FixedP3OrderRule {
  public:
    static constexpr Real kMonotoneBelow = 0.98L;

    // Without allowShortcut every step of the search evaluates F.
    FixedP3OrderRule(std::int32_t L, Real targetP3, Real meanDemand, Real sdDemand,
                     bool allowShortcut = true);
    // For a policy's demand model (FixedP3Order of policies/order_rules.h). Demand on a lattice
    // takes the exact rule (LatticeFixedP3Order), with the orders of the states met before kept.
    FixedP3OrderRule(std::int32_t L, Real targetP3, const DemandModel& demand,
                     bool allowShortcut = true);

    // pipeline[1 .. L - 1] are the outstanding orders, onHand the stock after the receipt.
    Real Order(std::span<const Real> pipeline, Real onHand);

    bool UsesShortcut() const { return shortcut_; }
    std::int64_t Evaluations() const { return evaluations_; }

  private:
    struct Anchor {
        Real x;
        Real f;
    };

    Real Evaluate(Real x);
    std::optional<bool> Decide(Real x) const;
    bool Suffices(Real mid);
    bool Answer(Real mid, bool suffices);
    struct Estimated {
        Real crossing;
        bool precise;  // close enough to aim at the ends of the search's final bracket
    };
    std::optional<Estimated> Estimate() const;
    struct Located {
        Real crossing;
        FixedP3Bracket cell;
    };
    std::optional<Located> LocateCrossing();
    std::optional<FixedP3Bracket> Verified(const Located& located);
    FixedP3Bracket ExactBracket();

    Real LatticeOrder(std::span<const Real> pipeline, Real onHand);

    const DemandLattice* lattice_ = nullptr;
    // The lattice orders by the bits of the state they were found for: onHand and the
    // outstanding orders. Counts bring the same states back again and again.
    std::unordered_map<std::string, Real> latticeOrders_;

    NoStockoutEvaluator noStockout_;
    std::int32_t L_;
    Real targetP3_;
    Real meanDemand_;
    Real sdDemand_;
    bool shortcut_ = false;
    Real safeOrder_ = 0;  // orders up to this raise no fault flag in F
    Real safeStock_ = 0;  // nor do stocks and outstanding orders up to this

    std::span<const Real> pipeline_;
    // The measured region does not hold for the current order, which is then searched as written;
    // once set, nothing more is evaluated for it.
    bool unsound_ = false;
    Real onHand_ = 0;
    std::vector<Anchor> anchors_;
    std::vector<int> ambiguous_;  // anchors with F within the margin of the target
    int below_ = -1;              // the anchor of the largest x with F(x) <= P3 - margin
    int above_ = -1;              // the anchor of the smallest x with F(x) > P3 + margin
    int seeds_ = 0;
    // The bracket of the search so far: the largest order found short, the smallest sufficient.
    Real searchLow_ = 0;
    std::optional<Real> searchHigh_;
    std::optional<Real> approximate_;  // where F in double precision crosses the target

    FixedP3CrossingModel model_;
    std::array<double, FixedP3CrossingModel::kMaxFeatures> features_{};
    int featureCount_ = 0;
    double slope_ = 0;  // of F at the last crossing; 0 while unknown
    // The first secant step's error over the product of its two points' errors, at most as seen.
    double curvature_ = 0;
    std::optional<std::pair<double, double>> secantStart_;
    std::optional<double> firstSecant_;
    std::int64_t evaluations_ = 0;
};

}  // namespace quendar
