#include "stochastic/carried_stock.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/whole_part.h"

namespace quendar {
namespace {

// Probabilities below this are left out of the stock's distribution, and the demand's tail that
// together is below it out of the convolutions: F moves by less than 1e-20 for it.
constexpr Real kNegligible = 1e-24L;
constexpr Real kNegligibleTail = 1e-22L;

// The demand's probabilities that matter in a convolution: up to where what is left of the tail
// is negligible.
std::size_t KernelSize(const DemandLattice& demand) {
    std::size_t size = demand.pmf.size();
    Real tail = 0;
    while (size > 1 && tail + demand.pmf[size - 1] < kNegligibleTail) {
        tail = tail + demand.pmf[size - 1];
        --size;
    }
    return size;
}

// The least x above lo whose sum v + x, rounded, reaches the level: near level - v, on one side
// or the other, found by halving, since a step of one unit in the last place of x may leave the
// rounded sum where it was for millions of steps when v is much larger than x.
Real LeastReaching(Real v, Real level, Real lo) {
    Real high = level - v;
    Real step = std::fabs(high) * 0x1p-60L + std::numeric_limits<Real>::denorm_min();
    while (!(v + high >= level)) {
        high = high + step;
        step = step * 2;
    }
    if (v + lo >= level) return std::nextafter(lo, high + 1);
    Real low = lo;
    while (true) {
        const Real mid = low + (high - low) / 2;
        if (!(mid > low && mid < high)) return high;
        (v + mid >= level ? high : low) = mid;
    }
}

}  // namespace

CarriedStock::CarriedStock(const DemandLattice& demand, std::span<const Real> pipeline,
                           std::int32_t L, Real onHand)
    : demand_(demand) {
    components_.push_back({onHand, {1}});
    for (std::int32_t j = 0; j < L; ++j) {
        if (j > 0) Arrive(pipeline[static_cast<std::size_t>(j)]);
        LoseDemand();
    }
}

Real CarriedStock::Value(const Component& c, std::size_t i) const {
    return c.base + static_cast<Real>(i) * demand_.step;
}

void CarriedStock::Arrive(Real order) {
    for (Component& c : components_) c.base = c.base + order;
}

void CarriedStock::LoseDemand() {
    const std::size_t kernel = KernelSize(demand_);
    const std::vector<Real>& pmf = demand_.pmf;
    const std::vector<Real>& cdf = demand_.cdf;
    const Real step = demand_.step;
    Real zero = 0;
    std::vector<Component> next;
    for (const Component& c : components_) {
        // Value base + i step less k step lies at index i + K - k from base - K step.
        const std::size_t K = kernel - 1;
        std::vector<Real> raw(c.probs.size() + K, 0);
        for (std::size_t i = 0; i < c.probs.size(); ++i) {
            const Real p = c.probs[i];
            if (p == 0) continue;
            // The demands that leave stock: k step below the value.
            const Real value = Value(c, i);
            std::int64_t below = WholePart(value / step);
            if (static_cast<Real>(below) * step == value) --below;
            if (below < 0) {
                zero = zero + p;  // no stock to keep
                continue;
            }
            const auto kept = static_cast<std::size_t>(std::min<std::int64_t>(below, K));
            for (std::size_t k = 0; k <= kept; ++k) raw[i + K - k] += p * pmf[k];
            // The others take it all: the stock 0, the demand beyond it lost.
            zero = zero + p * (1 - cdf[kept]);
        }
        const Real lowest = c.base - static_cast<Real>(K) * step;
        std::size_t cut = 0;
        while (cut < raw.size() && raw[cut] < kNegligible) ++cut;
        std::size_t end = raw.size();
        while (end > cut && raw[end - 1] < kNegligible) --end;
        if (cut < end) {
            next.push_back({lowest + static_cast<Real>(cut) * step,
                            std::vector<Real>(raw.begin() + static_cast<std::ptrdiff_t>(cut),
                                              raw.begin() + static_cast<std::ptrdiff_t>(end))});
        }
    }
    if (zero >= kNegligible) next.insert(next.begin(), Component{0, {zero}});
    // Components whose values share one lattice become one: their bases a whole number of steps
    // apart, exactly.
    std::sort(next.begin(), next.end(),
              [](const Component& a, const Component& b) { return a.base < b.base; });
    components_.clear();
    for (Component& c : next) {
        bool merged = false;
        for (Component& into : components_) {
            const Real offset = (c.base - into.base) / step;
            const Real whole = std::nearbyint(offset);
            if (whole == offset && into.base + whole * step == c.base) {
                const auto at = static_cast<std::size_t>(whole);
                if (into.probs.size() < at + c.probs.size())
                    into.probs.resize(at + c.probs.size(), 0);
                for (std::size_t i = 0; i < c.probs.size(); ++i)
                    into.probs[at + i] = into.probs[at + i] + c.probs[i];
                merged = true;
                break;
            }
        }
        if (!merged) components_.push_back(std::move(c));
    }
}

Real CarriedStock::NoStockoutProbability(Real x) const {
    const std::vector<Real>& cdf = demand_.cdf;
    const Real step = demand_.step;
    Real f = 0;
    for (const Component& c : components_) {
        for (std::size_t i = 0; i < c.probs.size(); ++i) {
            const Real stock = Value(c, i) + x;
            if (stock < 0) continue;
            const Real levels = stock / step;
            const Real met = levels >= static_cast<Real>(cdf.size())
                                 ? cdf.back()
                                 : cdf[static_cast<std::size_t>(WholePart(levels))];
            f = f + c.probs[i] * met;
        }
    }
    return f;
}

std::vector<Real> CarriedStock::StepsWithin(Real lo, Real hi) const {
    const Real step = demand_.step;
    std::vector<Real> steps;
    for (const Component& c : components_) {
        for (std::size_t i = 0; i < c.probs.size(); ++i) {
            const Real v = Value(c, i);
            Real k = std::floor((lo + v) / step) + 1;
            for (;; k = k + 1) {
                const Real level = k * step;
                const Real x = LeastReaching(v, level, lo);
                if (x > hi) break;
                if (x > lo) steps.push_back(x);
            }
        }
    }
    std::sort(steps.begin(), steps.end());
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    return steps;
}

std::vector<std::pair<Real, Real>> CarriedStock::Distribution() const {
    std::vector<std::pair<Real, Real>> values;
    for (const Component& c : components_)
        for (std::size_t i = 0; i < c.probs.size(); ++i)
            if (c.probs[i] > 0) values.emplace_back(Value(c, i), c.probs[i]);
    std::sort(values.begin(), values.end());
    return values;
}

}  // namespace quendar
