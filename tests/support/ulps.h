#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/real.h"

namespace quendar::fixtures {

// Whether two extended values have the same 80 bits (the same sign of 0, the same NaN).
inline bool SameBits(Real a, Real b) { return std::memcmp(&a, &b, 10) == 0; }

// The distance of two finite extended values in units in the last place: how many values of the
// 80-bit type lie between them, plus one. 0 for the same value (+0 and -0 included).
inline unsigned __int128 UlpDistance(Real a, Real b) {
    const auto key = [](Real x) {
        std::uint64_t significand;
        std::uint16_t signAndExponent;
        std::memcpy(&significand, &x, 8);
        std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&x) + 8, 2);
        const std::uint64_t exponent = signAndExponent & 0x7fff;
        // Normal values carry their integer bit; with it taken off, exponent and fraction count
        // the values of the type in order, subnormals below the smallest normal.
        const std::uint64_t fraction =
            exponent > 0 ? significand - (std::uint64_t{1} << 63) : significand;
        const __int128 magnitude =
            (static_cast<__int128>(exponent) << 63) + static_cast<__int128>(fraction);
        return (signAndExponent & 0x8000) ? -magnitude : magnitude;
    };
    const __int128 d = key(a) - key(b);
    return static_cast<unsigned __int128>(d < 0 ? -d : d);
}

}  // namespace quendar::fixtures
