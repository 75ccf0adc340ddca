#include "model/input_fields.h"

#include "common/number_text.h"

namespace quendar {

std::optional<Real> ReadWholeNumber(std::string_view text) {
    if (!IsWholeNumber(text)) return std::nullopt;
    return ReadNumber(text);
}

std::optional<Real> ReadOptionNumber(std::string_view text, std::string* refusal) {
    std::optional<Real> value = ReadWholeNumber(text);
    if (!value && refusal) *refusal = "'" + std::string(text) + "' is not a number";
    return value;
}

}  // namespace quendar
