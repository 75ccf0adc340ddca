#pragma once

#include <optional>
#include <string>

#include "model/inputs.h"

namespace quendar {

// The demand's distribution as the outputs name it, for every kind but the two-moment fit (whose
// outputs stay as they were before there were other kinds): its name and parameters as a JSON
// object, {"model": "poisson", "mean": 5, "sd": 2.236...}, and as a line of plain text.
std::optional<std::string> DemandJson(const ModelInputs& inputs);
std::optional<std::string> DemandText(const ModelInputs& inputs);

}  // namespace quendar
