#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/real.h"

namespace quendar {

struct ParsedNumber {
    Real value = 0;
    std::size_t length = 0;  // characters taken from the text, leading blanks included
};

// Reads the longest prefix of the form: blanks, optional sign, digits with an optional "." before,
// among or after them, optional exponent "E"/"e" with optional sign and digits. The decimal point
// is
// "." in every locale. A prefix without digits gives 0 and length 0; an exponent without digits is
// not taken.
ParsedNumber ParseNumberPrefix(std::string_view text);

// An input field's text as a number: the partial result of ParseNumberPrefix; empty, blank or
// non-numeric text gives 0.
Real ReadNumber(std::string_view text);

// Whether the whole text, apart from blanks around it, is one number.
bool IsWholeNumber(std::string_view text);

// The text without the blanks around it; empty when it holds nothing else.
std::string_view WithoutBlanks(std::string_view text);

// Figures from this magnitude on are written in scientific notation: their fixed notation would
// run to 16 digits and more before the point, most of them below the figure's precision.
inline constexpr Real kLargestFixedFigure = 1e15L;

// A figure for reading: fixed notation with `decimals` decimals below kLargestFixedFigure in
// magnitude, scientific notation with four significant digits from there ("7.373e+101"), "+"
// before a positive figure with `sign`; padded with leading blanks to at least `width` characters
// and never cut.
std::string FormatFigure(Real x, int width, int decimals, bool sign = false);

// The least N from leastDigits up to 21 whose "%.Ng" text of x reads back (ReadNumber) as x
// itself (21 digits always do; leastDigits for a value that is not finite), and that text.
int ShortestDigits(Real x, int leastDigits);
std::string ShortestText(Real x, int leastDigits);

// The integer v padded with leading blanks to at least `width` characters.
std::string FormatInteger(long long v, int width);

// Round to the nearest integer, halves to even.
Real RoundHalfEven(Real x);

}  // namespace quendar
