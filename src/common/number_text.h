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

// Fixed notation with `decimals` decimals, padded with leading blanks to at least `width`
// characters and never cut.
std::string FormatFixed(Real x, int width, int decimals);

// The integer v padded with leading blanks to at least `width` characters.
std::string FormatInteger(long long v, int width);

// Round to the nearest integer, halves to even.
Real RoundHalfEven(Real x);

}  // namespace quendar
