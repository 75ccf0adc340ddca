#pragma once

// The Erlang functions beyond the range of their written form. With many phases k and a point far
// beyond the mean, z = r y is large and the partial sums S(n) = sum of z^j / j! for j <= n outgrow
// the floating-point range long before e^-z brings their product back to a probability. Where the
// written form overflows (and only there), the sums are kept with a scale: a value and a count c of
// factors 2^-kScaleBits taken out of it, exact powers of two, so that the value carries the same
// bits as the unscaled sum would; e^-z is taken back in as e^(-z + c kScaleBits ln 2). The scale of
// S(n) depends on the terms up to n alone, so every form that sums a prefix of the same series
// gets the same value and the same scale.

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "common/exact_math.h"

namespace quendar::erlang_scaled {

inline constexpr int kScaleBits = 8192;

// z up to which no partial sum, no term and no product of the written form can overflow: every
// term and every sum is at most e^z, and the written forms multiply them by factors far below
// the remaining headroom (e^300 and e^100 in the two types).
template <class T>
constexpr T SafeZ() {
    if constexpr (std::is_same_v<T, double>) {
        return 600;
    } else {
        return 11000;
    }
}

// A term above this is scaled down before its next step; the factor z / (j + 1) of a step stays
// far below the headroom left.
template <class T>
T RescaleAbove() {
    if constexpr (std::is_same_v<T, double>) {
        return 0x1p700;
    } else {
        return 0x1p14000L;
    }
}

// The scale unit for the type: 2^-kScaleBits for the extended type; doubles, whose whole
// exponent range is narrower, take 2^-512.
template <class T>
constexpr int UnitBits() {
    if constexpr (std::is_same_v<T, double>) {
        return 512;
    } else {
        return kScaleBits;
    }
}

template <class T>
struct ScaledSum {
    T value = 0;  // S = value * 2^(scale * UnitBits)
    int scale = 0;
};

// S(n) for n = first .. first + count - 1, each with its own scale.
template <class T>
void PrefixSums(std::int64_t first, int count, T z, ScaledSum<T>* sums) {
    T sum = 0;
    T term = 1;
    int scale = 0;
    const std::int64_t last = first + count - 1;
    for (std::int64_t j = 0; j <= last; ++j) {
        sum = sum + term;
        if (j >= first) sums[j - first] = {sum, scale};
        term = term * (z / static_cast<T>(j + 1));
        if (term > RescaleAbove<T>()) {
            term = std::ldexp(term, -UnitBits<T>());
            sum = std::ldexp(sum, -UnitBits<T>());
            ++scale;
        }
    }
    for (int i = 0; i < count && first + i < 0; ++i) sums[i] = {0, 0};
}

// The value of s at the given scale (not below its own): exact while it stays a normal number.
template <class T>
T AtScale(const ScaledSum<T>& s, int scale) {
    return std::ldexp(s.value, -(scale - s.scale) * UnitBits<T>());
}

// e^-z 2^(scale UnitBits).
template <class T>
T ScaledExp(T z, int scale) {
    constexpr T kLn2 = static_cast<T>(0.693147180559945309417232121458176568L);
    const T shift = static_cast<T>(scale * UnitBits<T>()) * kLn2;
    if constexpr (std::is_same_v<T, Real>) {
        return Exp(-z + shift);
    } else {
        return std::exp(-z + shift);
    }
}

// The moments of one Erlang branch of k phases at rate r beyond x, from S(k - 2) .. S(k + 1)
// scaled, each function at the largest scale among the sums it reads.
template <class T>
struct BranchMoments {
    T loss1, loss2, tail;
};

template <class T>
BranchMoments<T> Branch(std::int32_t k, T x, T r, const ScaledSum<T>* s) {
    const T z = r * x;
    const T kk = static_cast<T>(k);
    const T kNext = static_cast<T>(static_cast<std::int64_t>(k) + 1);
    const int low = s[1].scale;
    const T eLow = ScaledExp(z, low);
    const T tail = s[1].value * eLow;
    const T loss1 = ((kk / r) * s[1].value - x * AtScale(s[0], low)) * eLow;
    const int high = s[3].scale;
    const T eHigh = ScaledExp(z, high);
    const T loss2 = ((kk * kNext) / r / r * s[3].value - (2 * x) * kk / r * AtScale(s[2], high) +
                     (x * x) * AtScale(s[1], high)) *
                    eHigh;
    return {loss1, loss2, tail};
}

// The same for k phases at rate r beyond x, its sums made here.
template <class T>
BranchMoments<T> ScaledBranch(std::int32_t k, T x, T r) {
    ScaledSum<T> sums[4];  // S(k - 2) .. S(k + 1)
    PrefixSums<T>(static_cast<std::int64_t>(k) - 2, 4, r * x, sums);
    return Branch<T>(k, x, r, sums);
}

// Saves the floating-point fault flags and puts them back: what the written form raised before
// it was replaced is not a fault of the result.
class SavedFaultFlags {
  public:
    SavedFaultFlags() { std::fegetexceptflag(&flags_, FE_ALL_EXCEPT); }
    void Restore() const { std::fesetexceptflag(&flags_, FE_ALL_EXCEPT); }

  private:
    std::fexcept_t flags_;
};

}  // namespace quendar::erlang_scaled
