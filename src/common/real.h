#pragma once

#include <limits>

namespace quendar {

// Every quantity of the model is an 80-bit extended value; results are reproducible to the last
// bit only with exactly this type.
using Real = long double;
static_assert(std::numeric_limits<Real>::digits == 64,
              "long double must be the 80-bit extended type with a 64-bit significand");

}  // namespace quendar
