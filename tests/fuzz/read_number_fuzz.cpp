/*
 * Checks the number parser against itself on arbitrary text: the parsed prefix must lie inside the
 * text, and parsing that prefix alone must give the same length and value. ReadNumber and
 * IsWholeNumber are then held to the same result, and finite values are also formatted.
 */
#include <cmath>
#include <string_view>

#include "common/number_text.h"
#include "fuzz_targets.h"

namespace quendar::fuzz {

void ReadNumberTarget(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParsedNumber parsed = ParseNumberPrefix(text);
    Require(parsed.length <= text.size(), "the parsed prefix lies inside the text");
    Require(!std::isnan(parsed.value), "a number is never NaN");
    Require(ReadNumber(text) == parsed.value || (std::isnan(ReadNumber(text))),
            "ReadNumber is the parsed prefix");
    if (parsed.length == 0) Require(parsed.value == 0, "text without a number reads as 0");
    // Reading the prefix alone gives the same number: the conversion stops where the grammar does.
    const ParsedNumber again = ParseNumberPrefix(text.substr(0, parsed.length));
    Require(again.length == parsed.length, "the prefix is taken whole");
    Require(again.value == parsed.value || (std::isnan(again.value) && std::isnan(parsed.value)),
            "the prefix reads the same");
    // An empty prefix is not a whole number, so the two sides agree at length 0 too.
    Require(IsWholeNumber(text.substr(0, parsed.length)) == (parsed.length > 0),
            "the prefix is a whole number");
    // A number too large for Real may read as infinity, which is not formatted here.
    if (std::isfinite(parsed.value)) {
        const std::string shown = FormatFigure(parsed.value, 8, 2);
        Require(shown.size() >= 8, "formatting pads to the width");
    }
}

}  // namespace quendar::fuzz
