#pragma once

#include <cstdint>
#include <utility>

#include "common/exact_math.h"
#include "common/real.h"

namespace quendar {

// ln Gamma(x) for x > 0: Stirling's series from x >= 30 on (its first omitted term,
// 691 / (360360 x^11), is then below 1e-19), below that from ln Gamma(x + m) less the logarithm
// of x (x + 1) ... (x + m - 1). Built on the correctly rounded Ln.
Real LnGamma(Real x);

// The Poisson(a) probabilities pi_j = e^-a a^j / j! that are not negligible: j in [first, last],
// beyond which each is below 1e-40 of the largest.
std::pair<std::int64_t, std::int64_t> PoissonWindow(Real a);

// ln pi_j = -a + j ln a - ln j!, a > 0.
Real LnPoissonTerm(Real a, std::int64_t j);

// visit(j, pi_j) for j = first .. last, a > 0: pi_first from its logarithm, so that neither a
// large a nor a large j overflows or underflows, then pi_{j+1} = pi_j a / (j + 1).
template <class Visit>
void VisitPoissonTerms(Real a, std::int64_t first, std::int64_t last, Visit visit) {
    Real term = Exp(LnPoissonTerm(a, first));
    for (std::int64_t j = first; j <= last; ++j) {
        visit(j, term);
        term = term * a / static_cast<Real>(j + 1);
    }
}

}  // namespace quendar
