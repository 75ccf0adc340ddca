#include "common/fp_faults.h"

#include <cfenv>

namespace quendar {

void ClearFloatingPointFaults() { std::feclearexcept(FE_ALL_EXCEPT); }

std::optional<std::string> FloatingPointFault() {
    if (std::fetestexcept(FE_INVALID)) return "Invalid floating point operation";
    if (std::fetestexcept(FE_DIVBYZERO)) return "Floating point division by zero";
    if (std::fetestexcept(FE_OVERFLOW)) return "Floating point overflow";
    return std::nullopt;
}

}  // namespace quendar
