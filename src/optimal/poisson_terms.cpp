#include "optimal/poisson_terms.h"

#include <algorithm>
#include <cmath>

namespace quendar {
namespace {

constexpr Real kStirlingFrom = 30;
// Terms of the Poisson(a) distribution beyond this many standard deviations from its mean, plus
// a margin, are below 1e-40 of the largest.
constexpr Real kPoissonWindow = 16;

}  // namespace

Real LnGamma(Real x) {
    Real product = 1;
    while (x < kStirlingFrom) {
        product = product * x;
        x = x + 1;
    }
    const Real z2 = x * x;
    const Real lnTwoPi = 1.83787706640934548356065947281123527L;
    // 1/(12x) - 1/(360x^3) + 1/(1260x^5) - 1/(1680x^7) + 1/(1188x^9), in Horner's form.
    const Real series =
        (1 / x) *
        (1.0L / 12 - (1 / z2) * (1.0L / 360 -
                                 (1 / z2) * (1.0L / 1260 -
                                             (1 / z2) * (1.0L / 1680 - (1 / z2) * (1.0L / 1188)))));
    const Real lnX = Ln(x);
    const Real stirling = ((x - 0.5L) * lnX - x) + lnTwoPi / 2 + series;
    return product == 1 ? stirling : stirling - Ln(product);
}

std::pair<std::int64_t, std::int64_t> PoissonWindow(Real a) {
    const Real width = kPoissonWindow * std::sqrt(a) + 40;
    const Real lo = std::max<Real>(0, std::floor(a - width));
    return {static_cast<std::int64_t>(lo), static_cast<std::int64_t>(std::ceil(a + width))};
}

Real LnPoissonTerm(Real a, std::int64_t j) {
    if (j == 0) return -a;
    return (static_cast<Real>(j) * Ln(a) - a) - LnGamma(static_cast<Real>(j + 1));
}

}  // namespace quendar
