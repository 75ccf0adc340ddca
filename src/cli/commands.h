#pragma once

#include <CLI/CLI.hpp>

namespace quendar::cli {

// The commands of quendar-cli, each with its options and the work it does.
void AddExperimentCommand(CLI::App& app);
void AddOptimizeCommand(CLI::App& app);
void AddOptimalCommand(CLI::App& app);
void AddSweepCommand(CLI::App& app);

}  // namespace quendar::cli
