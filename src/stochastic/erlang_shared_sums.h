#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "common/exact_math.h"
#include "stochastic/erlang_scaled_sums.h"

namespace quendar {

// The three Erlang functions of a fitted mixture from one exponential and one pass over the
// partial sums per rate, equal bit for bit to MixedErlangLoss1, MixedErlangLoss2 and
// MixedErlangTail evaluated one by one: every partial sum S(n) with n < k + 3 is a prefix of the
// same series, the mixture's two branches share their rate when it is an Erlang mixture, and
// Erlang(k + 1) needs the sums of Erlang(k) shifted by one. T is the extended type for the values
// themselves, double for estimates; a fit is any type with the members of DemandFit.

// e^x: correctly rounded for the extended type, the library's exp for the double estimates.
template <class T>
T ExpFor(T x) {
    if constexpr (std::is_same_v<T, Real>) {
        return Exp(x);
    } else {
        return std::exp(x);
    }
}

template <class T>
struct ErlangMoments {
    T loss1;  // E[(X - y)+]
    T loss2;  // E[((X - y)+)^2]
    T tail;   // P(X > y)
};

// S(n) for n = first .. first + count - 1 of one running sum.
template <class T>
void PrefixSums(std::int64_t first, int count, T z, T* sums) {
    T sum = 0;
    T term = 1;
    std::int64_t j = 0;
    for (; j < first; ++j) {
        sum = sum + term;
        term = term * (z / static_cast<T>(j + 1));
    }
    int i = 0;
    for (; i < count && first + i < 0; ++i) sums[i] = 0;
    for (; i < count; ++i, ++j) {
        sum = sum + term;
        term = term * (z / static_cast<T>(j + 1));
        sums[i] = sum;
    }
}

// The three functions of one branch from S(k - 2), S(k - 1), S(k), S(k + 1) and e = exp(-r x).
template <class T>
ErlangMoments<T> BranchFromSums(std::int32_t k, T x, T r, T e, const T* s) {
    const T kk = static_cast<T>(k);
    const T kNext = static_cast<T>(static_cast<std::int64_t>(k) + 1);
    const T tail = s[1] * e;
    const T loss1 = ((kk / r) * s[1] - x * s[0]) * e;
    const T loss2 = ((kk * kNext) / r / r * s[3] - (2 * x) * kk / r * s[2] + (x * x) * s[1]) * e;
    return {loss1, loss2, tail};
}

template <class Fit>
bool SharesOneRate(const Fit& fit) {
    return fit.phasesB == fit.phasesA + 1 && fit.rate1 == fit.rate2;
}

// Where the written form of a branch overflows (z beyond SafeZ), the functions it could not give
// come from the scaled sums.
template <class T>
bool AllFinite(const ErlangMoments<T>& m) {
    return std::isfinite(m.loss1) && std::isfinite(m.loss2) && std::isfinite(m.tail);
}

template <class T>
void ReplaceOverflowed(std::int32_t k, T y, T r, ErlangMoments<T>& moments) {
    if (AllFinite(moments) || !(r * y > erlang_scaled::SafeZ<T>())) return;
    const erlang_scaled::BranchMoments<T> scaled = erlang_scaled::ScaledBranch<T>(k, y, r);
    if (!std::isfinite(moments.loss1)) moments.loss1 = scaled.loss1;
    if (!std::isfinite(moments.loss2)) moments.loss2 = scaled.loss2;
    if (!std::isfinite(moments.tail)) moments.tail = scaled.tail;
}

template <class T, class Fit>
void WrittenMixtureMoments(const Fit& fit, T y, ErlangMoments<T>& first, ErlangMoments<T>& second) {
    if (SharesOneRate(fit)) {
        const T r = fit.rate1;
        const T e = ExpFor((-r) * y);
        T sums[5];  // S(k - 2) .. S(k + 2)
        PrefixSums<T>(static_cast<std::int64_t>(fit.phasesA) - 2, 5, r * y, sums);
        first = BranchFromSums<T>(fit.phasesA, y, r, e, sums);
        second = BranchFromSums<T>(fit.phasesB, y, r, e, sums + 1);
    } else {
        T sums[4];
        const T r1 = fit.rate1;
        const T e1 = ExpFor((-r1) * y);
        PrefixSums<T>(static_cast<std::int64_t>(fit.phasesA) - 2, 4, r1 * y, sums);
        first = BranchFromSums<T>(fit.phasesA, y, r1, e1, sums);
        const T r2 = fit.rate2;
        const T e2 = ExpFor((-r2) * y);
        PrefixSums<T>(static_cast<std::int64_t>(fit.phasesB) - 2, 4, r2 * y, sums);
        second = BranchFromSums<T>(fit.phasesB, y, r2, e2, sums);
    }
}

template <class T, class Fit>
ErlangMoments<T> MixtureMoments(const Fit& fit, T y) {
    ErlangMoments<T> first, second;
    const bool beyond =
        fit.rate1 * y > erlang_scaled::SafeZ<T>() || fit.rate2 * y > erlang_scaled::SafeZ<T>();
    if (!beyond) {
        WrittenMixtureMoments(fit, y, first, second);
    } else {
        // The flags the written form's overflow raised are put back as they were.
        const erlang_scaled::SavedFaultFlags saved;
        WrittenMixtureMoments(fit, y, first, second);
        if (!AllFinite(first) || !AllFinite(second)) {
            saved.Restore();
            ReplaceOverflowed<T>(fit.phasesA, y, fit.rate1, first);
            ReplaceOverflowed<T>(fit.phasesB, y, fit.rate2, second);
        }
    }
    const T p = fit.mixProb;
    return {p * first.loss1 + (1 - p) * second.loss1, p * first.loss2 + (1 - p) * second.loss2,
            p * first.tail + (1 - p) * second.tail};
}

// The tail alone, from the same arithmetic.
template <class T, class Fit>
void WrittenMixtureTail(const Fit& fit, T y, T& first, T& second) {
    if (SharesOneRate(fit)) {
        const T r = fit.rate1;
        const T e = ExpFor((-r) * y);
        T sums[2];  // S(k - 1), S(k)
        PrefixSums<T>(static_cast<std::int64_t>(fit.phasesA) - 1, 2, r * y, sums);
        first = sums[0] * e;
        second = sums[1] * e;
    } else {
        T sum;
        const T r1 = fit.rate1;
        const T e1 = ExpFor((-r1) * y);
        PrefixSums<T>(static_cast<std::int64_t>(fit.phasesA) - 1, 1, r1 * y, &sum);
        first = sum * e1;
        const T r2 = fit.rate2;
        const T e2 = ExpFor((-r2) * y);
        PrefixSums<T>(static_cast<std::int64_t>(fit.phasesB) - 1, 1, r2 * y, &sum);
        second = sum * e2;
    }
}

// P(X > y) of k phases at rate r from the scaled sums, where the written form overflowed.
template <class T>
void ReplaceOverflowedTail(std::int32_t k, T y, T r, T& tail) {
    if (std::isfinite(tail) || !(r * y > erlang_scaled::SafeZ<T>())) return;
    tail = erlang_scaled::ScaledBranch<T>(k, y, r).tail;
}

template <class T, class Fit>
T MixtureTail(const Fit& fit, T y) {
    T first, second;
    const bool beyond =
        fit.rate1 * y > erlang_scaled::SafeZ<T>() || fit.rate2 * y > erlang_scaled::SafeZ<T>();
    if (!beyond) {
        WrittenMixtureTail(fit, y, first, second);
    } else {
        const erlang_scaled::SavedFaultFlags saved;
        WrittenMixtureTail(fit, y, first, second);
        if (!std::isfinite(first) || !std::isfinite(second)) {
            saved.Restore();
            ReplaceOverflowedTail<T>(fit.phasesA, y, fit.rate1, first);
            ReplaceOverflowedTail<T>(fit.phasesB, y, fit.rate2, second);
        }
    }
    const T p = fit.mixProb;
    return p * first + (1 - p) * second;
}

}  // namespace quendar
