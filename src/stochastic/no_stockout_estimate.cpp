// The no-stock-out probability in double precision, for the estimates that guide the fixed-P3
// rule's shortcut: nothing exact depends on it.

#include <cmath>
#include <limits>
#include <optional>

#include "stochastic/erlang_shared_sums.h"
#include "stochastic/no_stockout_evaluator.h"

namespace quendar {
namespace {

// The members carry the names of DemandFit because MixtureMoments and MixtureTail read a fit
// through them, whatever its type.
struct Fit {
    double mixProb, rate1, rate2;
    std::int32_t phasesA, phasesB;
};

using Moments = ErlangMoments<double>;

// The inner form of FitTwoMoments; false where the fit would need more phases than an estimate
// should sum.
bool FitMoments(double mean, double a, Fit& fit) {
    if (a > 1) {
        // Two exponentials whose rates add up to 4 / mean. For mean 1 and a = 2, t is 1.707, the
        // rates are 3.414 and 0.586 and mixProb is 0.5, which gives back the mean: 0.5 / 3.414 +
        // 0.5 / 0.586 = 1.
        const double t = std::sqrt((a - 0.5) / (a + 1)) + 1;
        fit.rate1 = t * (2 / mean);
        fit.rate2 = 4 / mean - fit.rate1;
        fit.mixProb = ((fit.rate2 * mean - 1) * fit.rate1) / (fit.rate2 - fit.rate1);
        fit.phasesA = 1;
        fit.phasesB = 1;
        return true;
    }
    const double quotient = 1 / a;
    // Written as a negated test so that a NaN is refused too. The upper bound also keeps the
    // conversion to 32 bits in range.
    if (!(quotient >= 0 && quotient < 1e7)) return false;
    const std::int32_t k = static_cast<std::int32_t>(quotient);
    const double k1 = k + 1.0;
    fit.phasesA = k;
    fit.phasesB = k + 1;
    // For a = 0.5, k is 2 and k1 is 3: the root is 0 and mixProb is 1.5 / 1.5 = 1, a pure Erlang
    // of 2 phases at rate 2 / mean.
    fit.mixProb = (a * k1 - std::sqrt((1 - k * a) * k1)) / (a + 1);
    fit.rate1 = (k1 - fit.mixProb) / mean;
    // Copied, not recomputed: SharesOneRate compares the rates exactly, and equal ones let both
    // branches use one pass of sums.
    fit.rate2 = fit.rate1;
    return true;
}

std::optional<Moments> Carried(double m, double s, double y) {
    const double a = (s * s) / (m * m);
    if (a == 0) {
        // A mean equal to y counts as covered: no excess and a tail of 0.
        const double excess = m > y ? m - y : 0;
        return Moments{excess, excess * excess, m > y ? 1.0 : 0.0};
    }
    Fit fit;
    if (!FitMoments(m, a, fit)) return std::nullopt;
    return MixtureMoments(fit, y);
}

std::optional<double> Tail(double m, double s, double y) {
    const double a = (s * s) / (m * m);
    if (a == 0) return m > y ? 1.0 : 0.0;
    Fit fit;
    if (!FitMoments(m, a, fit)) return std::nullopt;
    return MixtureTail(fit, y);
}

}  // namespace

double NoStockoutEvaluator::Estimate(std::span<const Real> pipeline, Real onHand, Real x) const {
    const double meanDemand = static_cast<double>(meanDemand_);
    const double sdDemand = static_cast<double>(sdDemand_);
    const Fit first{static_cast<double>(firstFit_.mixProb), static_cast<double>(firstFit_.rate1),
                    static_cast<double>(firstFit_.rate2), firstFit_.phasesA, firstFit_.phasesB};
    double m = meanDemand;
    double s = sdDemand;
    double p = 1;
    for (std::int32_t j = L_; j >= 1; --j) {
        const double y = static_cast<double>(j == L_ ? x : pipeline[static_cast<std::size_t>(j)]);
        // Step L reuses the evaluator's stored fit, rounded to double. With firstCv2_ equal to 0
        // no such fit was made, and Carried takes over.
        const std::optional<Moments> c =
            j == L_ && firstCv2_ != 0 ? MixtureMoments(first, y) : Carried(m, s, y);
        if (!c) return std::numeric_limits<double>::quiet_NaN();
        p *= c->tail;
        // Leaves before the divisions by the tail below.
        if (c->tail == 0) return 1;
        const double m1 = c->loss1 / c->tail;
        const double m2 = c->loss2 / c->tail;
        // Spread of the excess given that there is one. Should rounding push the variance below 0,
        // s becomes NaN, FitMoments refuses it and the estimate ends as NaN.
        s = std::sqrt(m2 - m1 * m1);
        s = std::sqrt(sdDemand * sdDemand + s * s);
        // The uncovered part meets one more period's demand. With constant demand 10 and an order
        // of 4, the excess is 6 and the next mean 16, still with s = 0.
        m = m1 + meanDemand;
    }
    const std::optional<double> last = Tail(m, s, static_cast<double>(onHand));
    if (!last) return std::numeric_limits<double>::quiet_NaN();
    return 1 - p * *last;
}

}  // namespace quendar
