#include "policies/fixed_p3_shortcut.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>

#include "common/fp_faults.h"

namespace quendar {

namespace {

// Anchors closer to the target than this decide nothing but their own point: well above the
// rounding noise of F, far below the changes of F between two steps of the search.
constexpr Real kMargin = 1e-12L;

// Evaluations made to locate the crossing before a step is evaluated as written.
constexpr int kMaxSeeds = 10;

// Partial sums and exponentials stay far inside the extended range while r y stays below this.
constexpr Real kSafeExponent = 10000;

}  // namespace

FixedP3OrderRule::FixedP3OrderRule(std::int32_t L, Real targetP3, Real meanDemand, Real sdDemand,
                                   bool allowShortcut)
    : noStockout_(L, meanDemand, sdDemand),
      L_(L),
      targetP3_(targetP3),
      meanDemand_(meanDemand),
      sdDemand_(sdDemand) {
    anchors_.reserve(64);
    curvature_ = 1 / static_cast<double>(meanDemand);
    // For s(D) <= E[D] every carried quantity is fitted by an Erlang mixture of one rate, whose
    // density is log-concave: its mean excess over any point is at most its mean. So the carried
    // means stay below (L + 1) E[D] and their standard deviations above s(D), which bounds every
    // rate by m / s(D)^2 + 1 / E[D] and every phase count by (m / s(D))^2. With r y below
    // kSafeExponent no partial sum overflows, no exponential vanishes and no tail is 0, so F
    // raises no fault flag at any order up to safeOrder_ with stocks up to safeStock_.
    if (!(allowShortcut && L >= 1 && targetP3 < kMonotoneBelow && sdDemand > 0 &&
          sdDemand <= meanDemand && meanDemand >= 1e-100L && meanDemand <= 1e100L &&
          sdDemand >= 1e-100L)) {
        return;
    }
    std::fexcept_t flags;
    std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
    const Real largestMean = static_cast<Real>(L + 1) * meanDemand * 1.01L;
    const Real variance = sdDemand * sdDemand;
    const Real ratio = largestMean / sdDemand;
    if (ratio * ratio < 1e8L) {
        safeStock_ = kSafeExponent / (largestMean / variance + 1 / meanDemand);
        safeOrder_ = kSafeExponent / (meanDemand / variance + 1 / meanDemand);
        shortcut_ = true;
    }
    std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
}

FixedP3OrderRule::FixedP3OrderRule(std::int32_t L, Real targetP3, const DemandModel& demand,
                                   bool allowShortcut)
    : FixedP3OrderRule(L, targetP3, MeanDemand(demand), SdDemand(demand),
                       allowShortcut && !LatticeOf(demand)) {
    lattice_ = LatticeOf(demand);
}

Real FixedP3OrderRule::LatticeOrder(std::span<const Real> pipeline, Real onHand) {
    // At most this many states are kept; beyond, the oldest are forgotten all at once.
    constexpr std::size_t kMostStates = std::size_t{1} << 16;
    // The ten bytes of each extended value, without the padding that follows them.
    constexpr std::size_t kBytes = 10;
    std::string key(kBytes * static_cast<std::size_t>(L_), '\0');
    std::memcpy(key.data(), &onHand, kBytes);
    for (std::int32_t j = 1; j < L_; ++j) {
        std::memcpy(key.data() + kBytes * static_cast<std::size_t>(j),
                    &pipeline[static_cast<std::size_t>(j)], kBytes);
    }
    if (const auto found = latticeOrders_.find(key); found != latticeOrders_.end())
        return found->second;
    ++evaluations_;
    const Real order =
        LatticeFixedP3Order(CarriedStock(*lattice_, pipeline, L_, onHand), targetP3_, meanDemand_);
    if (latticeOrders_.size() == kMostStates) latticeOrders_.clear();
    latticeOrders_.emplace(std::move(key), order);
    return order;
}

Real FixedP3OrderRule::Evaluate(Real x) {
    if (!(x <= safeOrder_)) {
        unsound_ = true;
        return targetP3_;
    }
    const Real f = noStockout_.Value(pipeline_, onHand_, x);
    ++evaluations_;
    anchors_.push_back({x, f});
    const int index = static_cast<int>(anchors_.size()) - 1;
    if (f <= targetP3_ - kMargin) {
        if (below_ < 0 || x > anchors_[below_].x) below_ = index;
    } else if (f > targetP3_ + kMargin) {
        if (above_ < 0 || x < anchors_[above_].x) above_ = index;
    } else {
        ambiguous_.push_back(index);
    }
    // F falling across the target, or a point next to it on the wrong side of the decided ends:
    // the measured region does not hold here.
    const Real low = below_ >= 0 ? anchors_[below_].x : -1;
    if (above_ >= 0 && !(low < anchors_[above_].x)) unsound_ = true;
    for (int i : ambiguous_) {
        const Anchor& a = anchors_[i];
        const bool suffices = targetP3_ < a.f;
        if (suffices ? a.x <= low : (above_ >= 0 && a.x >= anchors_[above_].x)) unsound_ = true;
    }
    return f;
}

// Every anchor but those next to the target is one of the two decided ends or lies beyond it.
std::optional<bool> FixedP3OrderRule::Decide(Real x) const {
    for (int i : ambiguous_) {
        if (anchors_[i].x == x) return targetP3_ < anchors_[i].f;
    }
    if (below_ >= 0 && x <= anchors_[below_].x) return false;
    if (above_ >= 0 && x >= anchors_[above_].x) return true;
    return std::nullopt;
}

std::optional<FixedP3OrderRule::Estimated> FixedP3OrderRule::Estimate() const {
    const Real low = below_ >= 0 ? anchors_[below_].x : -1;
    const auto between = [&](Real x) { return x > low && (above_ < 0 || x < anchors_[above_].x); };
    if (approximate_ && between(*approximate_)) return Estimated{*approximate_, true};
    std::optional<Real> estimate;
    if (anchors_.empty()) {
        if (const auto predicted = model_.Predict(features_.data(), featureCount_)) {
            estimate = static_cast<Real>(*predicted);
        }
    } else if (anchors_.size() == 1) {
        if (slope_ > 0) {
            const Anchor& a = anchors_.front();
            estimate = a.x + (targetP3_ - a.f) / static_cast<Real>(slope_);
        }
    } else {
        // The secant through the two anchors closest to the target.
        const Anchor* first = nullptr;
        const Anchor* second = nullptr;
        for (const Anchor& anchor : anchors_) {
            const Real distance = std::fabs(anchor.f - targetP3_);
            if (!first || distance < std::fabs(first->f - targetP3_)) {
                second = first;
                first = &anchor;
            } else if (!second || distance < std::fabs(second->f - targetP3_)) {
                second = &anchor;
            }
        }
        if (first->f != second->f) {
            estimate =
                first->x + (targetP3_ - first->f) * (second->x - first->x) / (second->f - first->f);
        }
    }
    // A monotone F crosses the target between the decided ends.
    if (estimate && !between(*estimate)) {
        if (below_ >= 0 && above_ >= 0) {
            estimate = (anchors_[below_].x + anchors_[above_].x) / 2;
        } else if (!(*estimate > low)) {
            estimate.reset();
        }
    }
    if (!estimate) return std::nullopt;
    return Estimated{*estimate, anchors_.size() >= 2};
}

// The root of the double-precision F by secant steps from the predicted crossing, with the final
// bracket the search reaches when F crosses the target there. The steps end once the expected error
// of the next root, from the curvature seen in earlier orders, lies well inside that bracket.
std::optional<FixedP3OrderRule::Located> FixedP3OrderRule::LocateCrossing() {
    const auto predicted = model_.Predict(features_.data(), featureCount_);
    if (!predicted || !(slope_ > 0)) return std::nullopt;
    const double target = static_cast<double>(targetP3_);
    const auto excess = [&](double x) {
        return noStockout_.Estimate(pipeline_, onHand_, static_cast<Real>(x)) - target;
    };
    const auto cellAt = [&](double x) {
        const Real crossing = static_cast<Real>(x);
        return Located{crossing,
                       SearchFixedP3Bracket([&](Real q) { return q > crossing; }, meanDemand_)};
    };
    double x0 = std::max(*predicted, 0.0);
    double g0 = excess(x0);
    if (!std::isfinite(g0)) return std::nullopt;
    if (x0 == 0 && g0 > 0) return cellAt(-1);
    double x1 = std::max(x0 - g0 / slope_, 0.0);
    secantStart_ = {x0, x1};
    for (int step = 0; step < 6; ++step) {
        const double g1 = excess(x1);
        if (!std::isfinite(g1)) return std::nullopt;
        if (x1 == 0 && g1 > 0) return cellAt(-1);
        if (g1 == g0) return std::nullopt;
        const double x2 = std::max(x1 - g1 * (x1 - x0) / (g1 - g0), 0.0);
        if (!std::isfinite(x2)) return std::nullopt;
        if (step == 0) firstSecant_ = x2;
        // The final bracket is at least half as wide as the search's tolerance there.
        const double error = curvature_ * std::fabs(x2 - x0) * std::fabs(x2 - x1) +
                             1e-9 * static_cast<double>(meanDemand_);
        const double narrowest = std::max(0.001, 0.00001 * x2) / 2;
        if (8 * error < narrowest) {
            const Located located = cellAt(x2);
            if (!located.cell.zero && x2 - static_cast<double>(located.cell.lo) > 4 * error &&
                static_cast<double>(located.cell.hi) - x2 > 4 * error) {
                return located;
            }
        }
        x0 = x1;
        g0 = g1;
        x1 = x2;
    }
    return std::nullopt;
}

// The located bracket, when the exact F confirms its ends: every step of the search lies at or
// beyond one of them, so the search as written takes the same path.
std::optional<FixedP3Bracket> FixedP3OrderRule::Verified(const Located& located) {
    const FixedP3Bracket& cell = located.cell;
    if (cell.zero) {
        const Real f = Evaluate(0);
        if (!unsound_ && targetP3_ < f) return cell;
        return std::nullopt;
    }
    const Real low = Evaluate(cell.lo);
    if (unsound_ || !(low <= targetP3_ - kMargin)) return std::nullopt;
    const Real high = Evaluate(cell.hi);
    if (unsound_ || !(high > targetP3_ + kMargin)) return std::nullopt;
    return cell;
}

bool FixedP3OrderRule::Answer(Real mid, bool suffices) {
    if (suffices) {
        if (!searchHigh_ || mid < *searchHigh_) searchHigh_ = mid;
    } else if (mid > searchLow_) {
        searchLow_ = mid;
    }
    return suffices;
}

bool FixedP3OrderRule::Suffices(Real mid) {
    // Once the shortcut is unsound the order is searched again as written: the answer only has
    // to end this search quickly.
    if (unsound_) return true;
    if (const auto decided = Decide(mid)) return Answer(mid, *decided);
    while (seeds_ < kMaxSeeds) {
        const std::optional<Estimated> estimated = Estimate();
        if (!estimated || !std::isfinite(estimated->crossing)) break;
        const Real* crossing = &estimated->crossing;
        // A rough estimate is evaluated where it lies.
        if (!estimated->precise) {
            const Real next = *crossing > 0 ? *crossing : Real{0};
            if (Decide(next)) break;
            ++seeds_;
            Evaluate(next);
            if (unsound_) return true;
            if (const auto decided = Decide(mid)) return Answer(mid, *decided);
            continue;
        }
        // The final bracket the search reaches when F crosses the target at the estimate: its
        // two ends decide every step of that search. Once the search has a bracket, it goes on
        // from there.
        const auto beyond = [&](Real x) { return x > *crossing; };
        FixedP3Bracket cell;
        if (searchHigh_) {
            cell.lo = searchLow_;
            cell.hi = *searchHigh_;
            BisectFixedP3(beyond, cell.lo, cell.hi);
        } else {
            cell = SearchFixedP3Bracket(beyond, meanDemand_);
        }
        Real next;
        if (cell.zero) {
            next = 0;
            if (Decide(next)) break;
        } else {
            const bool lowKnown = Decide(cell.lo).has_value();
            const bool highKnown = Decide(cell.hi).has_value();
            if (lowKnown && highKnown) break;
            if (lowKnown) {
                next = cell.hi;
            } else if (highKnown) {
                next = cell.lo;
            } else {
                // The end across from the anchor nearest the target, to enclose the crossing.
                const Anchor* nearest = nullptr;
                for (const Anchor& anchor : anchors_) {
                    if (!nearest ||
                        std::fabs(anchor.f - targetP3_) < std::fabs(nearest->f - targetP3_)) {
                        nearest = &anchor;
                    }
                }
                const bool nearestAbove = nearest && targetP3_ < nearest->f;
                next = nearest ? (nearestAbove ? cell.lo : cell.hi)
                               : (*crossing - cell.lo <= cell.hi - *crossing ? cell.lo : cell.hi);
            }
        }
        ++seeds_;
        Evaluate(next);
        if (unsound_) return true;
        if (const auto decided = Decide(mid)) return Answer(mid, *decided);
    }
    const Real f = Evaluate(mid);
    if (unsound_) return true;
    return Answer(mid, targetP3_ < f);
}

FixedP3Bracket FixedP3OrderRule::ExactBracket() {
    return SearchFixedP3Bracket(
        [&](Real x) {
            ++evaluations_;
            return targetP3_ < noStockout_(pipeline_, onHand_, x);
        },
        meanDemand_);
}

Real FixedP3OrderRule::Order(std::span<const Real> pipeline, Real onHand) {
    if (lattice_) return LatticeOrder(pipeline, onHand);
    pipeline_ = pipeline;
    onHand_ = onHand;
    if (!shortcut_) return ExactBracket().Order(sdDemand_);
    bool safe = onHand <= safeStock_;
    for (std::int32_t j = 1; j <= L_ - 1; ++j) safe = safe && pipeline[j] <= safeStock_;
    if (!safe) return ExactBracket().Order(sdDemand_);

    // The search as written raises no fault flag here; the shortcut must not either. Should it
    // (its own arithmetic included), the flags it raised are cleared and the order searched as
    // written.
    const int faultsBefore = std::fetestexcept(kFloatingPointFaults);
    anchors_.clear();
    ambiguous_.clear();
    below_ = -1;
    above_ = -1;
    seeds_ = 0;
    searchLow_ = 0;
    searchHigh_.reset();
    featureCount_ = model_.Features(pipeline, L_, onHand, meanDemand_, features_.data());
    approximate_.reset();
    secantStart_.reset();
    firstSecant_.reset();
    unsound_ = false;
    // Faults of the double-precision estimates (an overflow deep in a tail) are theirs alone.
    const std::optional<Located> located = LocateCrossing();
    if (const int raised = std::fetestexcept(kFloatingPointFaults) & ~faultsBefore) {
        std::feclearexcept(raised);
    }
    std::optional<FixedP3Bracket> bracket;
    if (located) {
        approximate_ = located->crossing;
        bracket = Verified(*located);
    }
    if (!bracket && !unsound_) {
        bracket = SearchFixedP3Bracket([&](Real mid) { return Suffices(mid); }, meanDemand_);
    }
    // The search as written asks for F at E[D] and up to twice the final upper end.
    const bool sound =
        !unsound_ && (bracket->zero || std::max(meanDemand_, 2 * bracket->hi) <= safeOrder_);
    if (sound && below_ >= 0 && above_ >= 0) {
        // Where the crossing lay, the slope of F there and how far the first secant step from the
        // predicted crossing fell short, for the searches to come.
        const Anchor& low = anchors_[below_];
        const Anchor& high = anchors_[above_];
        const double slope = static_cast<double>((high.f - low.f) / (high.x - low.x));
        const double crossing =
            static_cast<double>(low.x) + static_cast<double>(targetP3_ - low.f) / slope;
        if (std::isfinite(crossing) && slope > 0) {
            slope_ = slope;
            if (model_.Wants()) model_.Learn(features_.data(), featureCount_, crossing);
            // Only where the secant's error stands well above the noise of the double precision.
            const double unit = static_cast<double>(meanDemand_);
            if (secantStart_ && firstSecant_) {
                const double spread = std::fabs(secantStart_->first - crossing) *
                                      std::fabs(secantStart_->second - crossing);
                const double observed = std::fabs(*firstSecant_ - crossing) / spread;
                if (spread > 1e-8 * unit * unit && std::isfinite(observed)) {
                    curvature_ = std::max(0.98 * curvature_, observed);
                }
            }
        }
    }
    const int raised = std::fetestexcept(kFloatingPointFaults) & ~faultsBefore;
    if (raised != 0) std::feclearexcept(raised);
    if (!sound || raised != 0) return ExactBracket().Order(sdDemand_);
    return bracket->Order(sdDemand_);
}

}  // namespace quendar
