#include "model/input_fields.h"

#include "common/number_text.h"

namespace quendar {

std::optional<Real> ReadWholeNumber(std::string_view text) {
    if (!IsWholeNumber(text)) return std::nullopt;
    return ReadNumber(text);
}

}  // namespace quendar
