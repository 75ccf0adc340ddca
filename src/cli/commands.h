#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "common/real.h"

namespace quendar::cli {

// Exit status of a refused input or a bad command line.
inline constexpr int kExitRefused = 2;
// Exit status of a floating-point fault during the work.
inline constexpr int kExitFault = 3;

// An option value read with the number grammar of the input fields; unlike a field, the text
// must be wholly a number. Throws CLI::ValidationError naming the option otherwise.
Real ParseOptionNumber(const std::string& option, const std::string& text);

// A number printed with 21 significant digits, so that an 80-bit value reads back exactly.
std::string JsonNumber(Real x);

// A JSON string literal.
std::string JsonString(const std::string& text);

void AddExperimentCommand(CLI::App& app);
void AddOptimizeCommand(CLI::App& app);

}  // namespace quendar::cli
