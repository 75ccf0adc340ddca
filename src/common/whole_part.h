#pragma once

#include <cstdint>
#include <cstring>

#include "common/real.h"

namespace quendar {

// floor(q) for 0 <= q < 2^62, without the two switches of the x87 rounding mode that floor, trunc
// and a conversion to an integer each make, which cost more than the arithmetic around them in
// the inner loops: the last place of q + 2^63 is worth 1, so its significand holds q rounded to
// an integer, lowered by one where that exceeds q.
inline std::int64_t WholePart(Real q) {
    static_assert(sizeof(Real) >= sizeof(std::uint64_t));
    const Real shifted = q + 0x1p63L;
    std::uint64_t significand;
    std::memcpy(&significand, &shifted, sizeof significand);
    auto n = static_cast<std::int64_t>(significand - (std::uint64_t{1} << 63));
    if (static_cast<Real>(n) > q) n = n - 1;
    return n;
}

}  // namespace quendar
