/*
 * Fills the seed table and moves along the generator's cycle in about log2 n steps, both through
 * MultiplyModulo, whose products of two reduced numbers fit 64 bits.
 */
#include "stochastic/random_stream.h"

#include <cmath>

namespace quendar {

SeedTable FillSeedTable(int count) {
    SeedTable table;
    std::int64_t s = 44366385;
    const int n = count < 1 ? 1 : count;
    table.seeds.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        // 27 * 15 * 7 * 13 = 36855, reduced after each factor.
        for (std::int64_t a : {27, 15, 7, 13}) s = MultiplyModulo(s, a);
        table.seeds.push_back(s);
    }
    return table;
}

std::int64_t AdvanceStream(std::int64_t state, std::int64_t n) {
    std::int64_t factor = 8192;
    for (; n > 0; n /= 2) {
        // n = 5 multiplies by 8192^1 and 8192^4.
        if (n % 2 == 1) state = MultiplyModulo(state, factor);
        factor = MultiplyModulo(factor, factor);
    }
    return state;
}

Real MultiplyModuloExtended(Real x, Real a) {
    const Real m = static_cast<Real>(kModulus);
    return a * x - std::trunc(a * x / m) * m;
}

}  // namespace quendar
