#pragma once

#include <string>
#include <vector>

#include "optimization/cost_grid.h"
#include "optimization/optimizer.h"
#include "optimization/replications.h"

namespace quendar::cli {

// The output of `optimize --grid N` and `optimize --replications K`: the cost grids around the
// optimal S and Q and the out-of-sample check of the optima, as compact plain text, as JSON
// members of the optimization's object and (the grids) as rows of --search-csv.

std::string CostGridText(const CostGridOutcome& outcome);
// "\"grid\": {...}"
std::string CostGridJson(const CostGridOutcome& outcome);
// policy,parameter,value,valueIs rows with valueIs "grid cost".
std::string CostGridCsvRows(const CostGridOutcome& outcome);

std::string ReplicationsText(const ReplicationOutcome& outcome);
// "\"replications\": {...}"
std::string ReplicationsJson(const ReplicationOutcome& outcome);

}  // namespace quendar::cli
