#include <cstdio>
#include <cstdlib>

#include "common/number_text.h"
#include "fuzz_targets.h"
#include "model/inputs.h"

namespace quendar::fuzz {

std::vector<std::string> FieldTexts(const std::uint8_t* data, std::size_t size, std::size_t count) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            if (fields.size() == count) break;
            fields.emplace_back();
        } else {
            fields.back() += static_cast<char>(data[i]);
        }
    }
    fields.resize(count);
    return fields;
}

ModelInputs ReadModelInputs(const std::vector<std::string>& fields) {
    ModelInputs inputs;
    inputs.meanDemand = ReadNumber(fields.at(0));
    inputs.sdDemand = ReadNumber(fields.at(1));
    inputs.leadTime = ReadNumber(fields.at(2));
    inputs.holdingCost = ReadNumber(fields.at(3));
    inputs.penaltyCost = ReadNumber(fields.at(4));
    inputs.baseStockLevel = ReadNumber(fields.at(5));
    inputs.orderQuantity = ReadNumber(fields.at(6));
    inputs.targetP3 = ReadNumber(fields.at(7));
    return inputs;
}

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz expectation failed: %s\n", what);
    std::abort();
}

}  // namespace quendar::fuzz
