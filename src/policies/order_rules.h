#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/real.h"
#include "model/inputs.h"
#include "model/policy_kind.h"
#include "policies/policy_state.h"
#include "stochastic/erlang.h"

namespace quendar {

// S - inventoryPosition, or 0 when that lies below the order floor.
inline Real BaseStockOrder(Real baseStockLevel, Real inventoryPosition) {
    const Real x = baseStockLevel - inventoryPosition;
    return kOrderFloor > x ? kOrderFloor : x;
}

// Safety net: the bracket of the fixed-P3 rule doubles at most this often. Every target below 1 is
// reached long before, because the no-stock-out probability reaches 1 once the order is some ten
// thousand mean demands.
inline constexpr int kMaxP3Doublings = 256;

// The order that makes the no-stock-out probability of its arrival period just exceed the target
// P3 (0 when the stock and orders under way already exceed it). pipeline[1 .. L - 1] are the
// outstanding orders after this period's shift, entry 1 first; onHand is the stock after this
// period's receipt. A candidate suffices when P3 < F(candidate). The bracket starts at [0, E[D]]
// or is doubled until it suffices, and is bisected until it is narrower than 0.001 or than 0.00001
// of its lower end; the order is its midpoint.
Real FixedP3Order(std::span<const Real> pipeline, std::int32_t L, Real targetP3, Real onHand,
                  Real meanDemand, Real sdDemand);

// The final bracket of the fixed-P3 search, or `zero` when the order 0 already suffices.
struct FixedP3Bracket {
    bool zero = false;
    Real lo = 0;
    Real hi = 0;
    Real Order() const { return zero ? Real{0} : (lo + hi) / 2; }
};

// The bisection of FixedP3Order from the bracket [lo, hi].
template <class Suffices>
void BisectFixedP3(const Suffices& suffices, Real& lo, Real& hi) {
    const Real relativeTolerance = 0.00001L;
    const Real absoluteTolerance = 0.001L;
    while ((hi - lo) > relativeTolerance * lo && (hi - lo) > absoluteTolerance) {
        const Real mid = (lo + hi) / 2;
        if (suffices(mid)) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
}

// The search of FixedP3Order, with suffices(x) answering whether the target lies below F(x).
template <class Suffices>
FixedP3Bracket SearchFixedP3Bracket(const Suffices& suffices, Real meanDemand) {
    FixedP3Bracket bracket;
    if (suffices(Real{0})) {
        bracket.zero = true;
        return bracket;
    }
    Real hi = meanDemand;
    Real lo;
    if (suffices(hi)) {
        lo = 0;
    } else {
        for (int doublings = 0; doublings < kMaxP3Doublings; ++doublings) {
            hi = 2 * hi;
            if (suffices(hi)) break;
        }
        lo = hi / 2;
    }
    BisectFixedP3(suffices, lo, hi);
    bracket.lo = lo;
    bracket.hi = hi;
    return bracket;
}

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

    // pipeline[1 .. L - 1] are the outstanding orders, onHand the stock after the receipt.
    Real Order(std::span<const Real> pipeline, Real onHand);

    bool UsesShortcut() const { return shortcut_; }
    std::int64_t Evaluations() const { return evaluations_; }

  private:
    struct Anchor {
        Real x;
        Real f;
    };
    // Ends the shortcut for the current order, which is then searched as written.
    struct ShortcutUnsound {};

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

    NoStockoutEvaluator noStockout_;
    std::int32_t L_;
    Real targetP3_;
    Real meanDemand_;
    bool shortcut_ = false;
    Real safeOrder_ = 0;  // orders up to this raise no fault flag in F
    Real safeStock_ = 0;  // nor do stocks and outstanding orders up to this

    std::span<const Real> pipeline_;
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

    // The crossing as a cubic function of the stock and the last outstanding orders (linear in
    // the others), fitted by recursive least squares to the crossings of the orders so far.
    class CrossingModel {
      public:
        static constexpr int kMaxFeatures = 34;
        // Features of the state in units of E[D], at most kMaxFeatures of them.
        int Features(std::span<const Real> pipeline, std::int32_t L, Real onHand, Real meanDemand,
                     double* features) const;
        std::optional<double> Predict(const double* features, int count) const;
        // Once the fit has settled, every fourth crossing is enough to keep it.
        bool Wants() { return samples_ < 2000 || ++skipped_ % 4 == 0; }
        void Learn(const double* features, int count, double crossing);

      private:
        int samples_ = 0;
        int skipped_ = 0;
        std::array<double, kMaxFeatures> weights_{};
        std::array<double, kMaxFeatures * kMaxFeatures> inverse_{};  // of the weighted Gram matrix
    };

    CrossingModel model_;
    std::array<double, CrossingModel::kMaxFeatures> features_{};
    int featureCount_ = 0;
    double slope_ = 0;  // of F at the last crossing; 0 while unknown
    // The first secant step's error over the product of its two points' errors, at most as seen.
    double curvature_ = 0;
    std::optional<std::pair<double, double>> secantStart_;
    std::optional<double> firstSecant_;
    std::int64_t evaluations_ = 0;
};

// The order of one policy of the experiment for the current period, after the receipt and the
// shift: BS raises the inventory position to S, FOQ orders Q, FP3 follows the fixed-P3 rule.
Real DecideOrder(PolicyKind kind, const PolicyState& state, const ModelInputs& inputs,
                 std::int32_t L);

}  // namespace quendar
