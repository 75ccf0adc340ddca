#pragma once

#include <cstdint>
#include <vector>

#include "common/real.h"

namespace quendar {

// Multiplicative congruential generator with the prime modulus m; 8192 is a primitive root of m, so
// a stream runs through all m - 1 non-zero states before it repeats.
inline constexpr std::int64_t kModulus = 67099547;

struct RandomStream {
    std::int64_t state = 1;  // 1 <= state <= kModulus - 1
    friend bool operator==(const RandomStream&, const RandomStream&) = default;
};

// Seeds numbered from 1: seed i = 44366385 * 36855^i mod m.
struct SeedTable {
    std::vector<std::int64_t> seeds;  // seeds[i - 1] is seed i
    std::int64_t operator[](int number) const {
        return seeds.at(static_cast<std::size_t>(number - 1));
    }
};

// Seeds 1 .. count; seed 1 is always computed, also for a count below 1.
SeedTable FillSeedTable(int count);

// a * x mod m.
inline std::int64_t MultiplyModulo(std::int64_t x, std::int64_t a) { return (a * x) % kModulus; }

// The state after n draws from `state`: state * 8192^n mod m, by repeated squaring.
std::int64_t AdvanceStream(std::int64_t state, std::int64_t n);

// a * x mod m in extended arithmetic, as r = a x - trunc(a x / m) m. Every operand and result is an
// exact integer for x < m and a <= 32, so this equals MultiplyModulo.
Real MultiplyModuloExtended(Real x, Real a);

// Advances the stream by 32 * 32 * 8 = 8192 and returns the new state / m, strictly inside (0, 1).
inline Real DrawUniform(RandomStream& stream) {
    stream.state = MultiplyModulo(stream.state, 8192);
    return static_cast<Real>(stream.state) / static_cast<Real>(kModulus);
}

}  // namespace quendar
