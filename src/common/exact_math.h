#pragma once

#include "common/real.h"

namespace quendar {

// The natural logarithm and the exponential of the extended type, correctly rounded to nearest
// (ties to even): the exact result rounded once to the 64-bit significand, so the same bits on
// every x86-64 processor. The C library's extended log and exp are not ours to use: they run on
// the x87 transcendental instructions, whose results are not always correctly rounded and differ
// in the last bit from one processor model to another. These are built only from the basic
// operations (+, -, *, / and sqrt are correctly rounded everywhere) and integer arithmetic: a fast
// evaluation in two extended parts with a known error bound, and an exact multiple-precision
// evaluation for the rare arguments where that bound cannot decide the rounding.
//
// Ln(1) = +0; Ln(+-0) = -inf and raises a division by zero; Ln(x < 0) = NaN and raises an invalid
// operation; Ln(+inf) = +inf; subnormal arguments are taken as they are.
Real Ln(Real x);

// Exp(-inf) = +0 and Exp(+inf) = +inf. A result beyond the largest finite value gives +inf and
// raises an overflow, exactly when the rounded result overflows; a result below the normal range
// is rounded once to the subnormal grid (down to +0) and raises no invalid operation, division by
// zero or overflow.
Real Exp(Real x);

namespace exact_math_detail {

// The fast evaluation before its rounding test: the exact result lies within bound of the
// unevaluated sum hi + lo (|lo| < 2^-16 |hi|), times 2^scale. Its error relative to the result is
// below kLnRelativeError and kExpRelativeError: derived beside the evaluations as 2^-78.5 and
// 2^-80.1, and measured by the tests.
struct Approximation {
    Real hi;
    Real lo;
    Real bound;
    int scale;
};

inline constexpr Real kLnRelativeError = 0x1p-78L;
inline constexpr Real kExpRelativeError = 0x1p-79L;

// For positive finite x; scale is 0.
Approximation LnApproximation(Real x);

// For 2^-66 <= |x| <= 11400: hi lies in [0.99, 2.02], the result's power of two is in scale.
Approximation ExpApproximation(Real x);

}  // namespace exact_math_detail

}  // namespace quendar
