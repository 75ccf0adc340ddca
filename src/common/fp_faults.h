#pragma once

#include <cfenv>
#include <optional>
#include <string>

namespace quendar {

// Floating-point faults are detected through the exception flags of the calling thread, never by
// trapping: a unit of work clears the flags when it starts and asks at its end whether an invalid
// operation, a division by zero or an overflow happened. Underflow stays silent.
inline constexpr int kFloatingPointFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

void ClearFloatingPointFaults();

// The text of the first fault raised since the last clear, or nothing.
std::optional<std::string> FloatingPointFault();

}  // namespace quendar
