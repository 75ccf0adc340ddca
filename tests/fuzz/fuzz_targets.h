#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/inputs.h"
#include "policies/policy_state.h"

// Each target takes arbitrary bytes, must never crash, and either refuse the input with a message
// or produce sound results: no floating-point fault and every figure in its range. A violated
// expectation aborts.
namespace quendar::fuzz {

void ReadNumberTarget(const std::uint8_t* data, std::size_t size);
void ExperimentTarget(const std::uint8_t* data, std::size_t size);
void EvaluationTarget(const std::uint8_t* data, std::size_t size);

// The bytes split at newlines into at most `count` field texts; missing fields are empty.
std::vector<std::string> FieldTexts(const std::uint8_t* data, std::size_t size, std::size_t count);

// The eight model inputs, read from the first eight field texts as the window reads its fields.
ModelInputs ReadModelInputs(const std::vector<std::string>& fields);

// Aborts with the message when the condition does not hold.
void Require(bool condition, const char* what);

// The figures of a policy after `periods` counted periods are in their ranges: stock, costs,
// inventory and orders finite and not negative, at most one stock-out and one order per period.
void RequireSoundFigures(const PolicyState& state, Real periods);

}  // namespace quendar::fuzz
