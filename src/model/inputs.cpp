#include "model/inputs.h"

#include "common/number_text.h"

namespace quendar {

std::int32_t RoundedLeadTime(Real leadTime) {
    return static_cast<std::int32_t>(RoundHalfEven(leadTime));
}

}  // namespace quendar
