#pragma once

#include "common/real.h"

namespace quendar {

// One evaluation a search made: the parameter and what the run gave there (the penalized cost of
// S or Q; for a P3 target, the interval ratio its run left).
struct SearchPoint {
    Real parameter = 0;
    Real value = 0;
    friend bool operator==(const SearchPoint&, const SearchPoint&) = default;
};

}  // namespace quendar
