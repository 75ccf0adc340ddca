#pragma once

#include <string>

#include "optimization/cost_grid.h"
#include "optimization/optimizer.h"
#include "optimization/replications.h"

namespace quendar {

// The optimization's results as the command line prints them: the policy table, a row at a time,
// and the figures' precision, the cost grid and the out-of-sample check as compact plain text;
// and every point of the searches and grids as CSV.

// "Policy  Parameter     Costs  Inventory     P3  Order volatility", with its newline.
std::string ResultTableHeader();
// A result's row: each field text as the window shows it, right-aligned under its heading, and
// the note in brackets.
std::string ResultTableRow(const PolicyResult& result);

// The intervals of each result, the paired comparisons and the room within 1 % of the least cost;
// nothing without intervals.
std::string PrecisionText(const OptimizationOutcome& outcome);

std::string CostGridText(const CostGridOutcome& outcome);
std::string ReplicationsText(const ReplicationOutcome& outcome);

// The policy table as CSV: a head line and a line per result, each figure as its field shows it.
std::string ResultTableCsv(const std::vector<PolicyResult>& results);

// The results as a record to file: a head line and a line per result with its figures at full
// precision (the shortest text that reads back to the same value), the half-widths of their
// confidence intervals (empty where there is none), the near-optimal range of S or Q, the inputs
// they were found for and whether they are stale (no longer those of the inputs shown beside them).
std::string ResultRecordCsv(const ModelInputs& inputs, const std::vector<PolicyResult>& results,
                            bool stale);

// policy,parameter,value,valueIs: the header and every point each search evaluated.
std::string SearchCsv(const OptimizationOutcome& outcome);
// The grids' rows, with valueIs "grid cost".
std::string CostGridCsvRows(const CostGridOutcome& outcome);

}  // namespace quendar
