#include "common/exact_math.h"

#include <mpfr.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quendar {

namespace {

using exact_math_detail::Approximation;
using exact_math_detail::kExpRelativeError;
using exact_math_detail::kLnRelativeError;

// The fast evaluations are short chains of dependent operations; inlined, they keep their values
// in registers.
#define QUENDAR_INLINE inline __attribute__((always_inline))

constexpr Real kInfinity = std::numeric_limits<Real>::infinity();

// The 80-bit format: a 64-bit significand with an explicit leading bit, then a 15-bit biased
// exponent and the sign. A value is significand * 2^(exponent - 16383 - 63); exponent 0 holds
// zero and the subnormals, with the scale of exponent 1.
constexpr int kExponentBias = 16383;
constexpr int kMinExponent = 1 - kExponentBias;  // of the smallest normal value, 2^-16382

struct Fields {
    std::uint64_t significand;
    int exponent;  // biased
};

// Reads only the 10 bytes of the value, so that the loads can take them from the store.
QUENDAR_INLINE Fields FieldsOf(const Real& x) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&x);
    Fields fields;
    std::uint16_t signAndExponent;
    std::memcpy(&fields.significand, bytes, 8);
    std::memcpy(&signAndExponent, bytes + 8, 2);
    fields.exponent = signAndExponent & 0x7fff;
    return fields;
}

// The positive value with these fields.
QUENDAR_INLINE Real FromFields(std::uint64_t significand, int exponent) {
    unsigned char bytes[sizeof(Real)] = {};
    const auto biased = static_cast<std::uint16_t>(exponent);
    std::memcpy(bytes, &significand, 8);
    std::memcpy(bytes + 8, &biased, 2);
    Real x;
    std::memcpy(&x, bytes, sizeof(Real));
    return x;
}

// 2^e for -16382 <= e <= 16383.
QUENDAR_INLINE Real PowerOfTwo(int e) {
    return FromFields(std::uint64_t{1} << 63, e + kExponentBias);
}

// Error-free transformations: each result is the exact value as an unevaluated sum hi + lo.
struct Pair {
    Real hi;
    Real lo;
};

// a + b, for |a| >= |b| or a = 0.
QUENDAR_INLINE Pair FastTwoSum(Real a, Real b) {
    const Real s = a + b;
    return {s, b - (s - a)};
}

// a + b for any a and b.
QUENDAR_INLINE Pair TwoSum(Real a, Real b) {
    const Real s = a + b;
    const Real a1 = s - b;
    const Real b1 = s - a1;
    return {s, (a - a1) + (b - b1)};
}

// a as two halves of at most 32 significant bits each (Veltkamp's splitting with 2^32 + 1).
QUENDAR_INLINE Pair Split(Real a) {
    constexpr Real kSplitter = 0x1p32L + 1;
    const Real c = kSplitter * a;
    const Real hi = c - (c - a);
    return {hi, a - hi};
}

// a * b from the halves of a and b (Dekker's product; exact without underflow).
QUENDAR_INLINE Pair TwoProduct(Real a, Pair aHalves, Real b, Pair bHalves) {
    const Real p = a * b;
    return {p, ((aHalves.hi * bHalves.hi - p) + aHalves.hi * bHalves.lo + aHalves.lo * bHalves.hi) +
                   aHalves.lo * bHalves.lo};
}

// The value every number within the bound of hi + lo rounds to, if they all round alike: rounding
// is monotonic, so the two ends of the interval decide. lo +- bound is rounded first, within half
// a unit of lo; the bounds allow for it.
QUENDAR_INLINE bool Rounded(const Approximation& a, Real& y) {
    y = a.hi + (a.lo + a.bound);
    return a.hi + (a.lo - a.bound) == y;
}

// ---- Tables, computed once with 256-bit arithmetic and rounded to nearest ----

// Ln: the significand's top 8 bits pick a factor c = C / 2^16 near its inverse, so that
// r = m c - 1 is below 2^-8 in magnitude; ln x = e ln 2 - ln c + ln(1 + r). The entries for the
// two intervals next to 1 have c = 1, so that near 1 the result is ln(1 + r) alone with r exact.
constexpr int kLnFactorBits = 16;

struct LnEntry {
    Real minusLogHi;  // -ln c = minusLogHi + minusLogLo, to 117 bits
    double minusLogLo;
    std::uint32_t factor;  // C
};

// Exp: x = (128 k + j) ln 2 / 128 + r with |r| <= ln 2 / 256; exp x = 2^k 2^(j/128) exp r.
// 2^(j/128) = hi + lo to 85 bits, with 32 bits in hi, so that hi times a 32-bit half is exact.
struct Exp2Entry {
    double hi;
    double lo;
};

struct Tables {
    Real ln2Hi;    // ln 2 = ln2Hi + ln2Lo to 101 bits; 48 bits in ln2Hi, so that e ln2Hi is exact
    double ln2Lo;  // for |e| < 2^16
    Real invStep;  // 128 / ln 2
    Real step1;    // ln 2 / 128 = step1 + step2 + step3; 40 bits in step1 and step2, so that
    Real step2;    // n step1 and n step2 are exact for |n| < 2^24
    Real step3;
    LnEntry ln[256];
    Exp2Entry exp2[128];
};

constexpr mpfr_prec_t kTableBits = 256;

// The leading `bits` bits of v, rounded to nearest; v keeps the rest, exactly.
Real TakeLeading(mpfr_t v, mpfr_prec_t bits) {
    mpfr_t part;
    mpfr_init2(part, bits);
    mpfr_set(part, v, MPFR_RNDN);
    const Real leading = mpfr_get_ld(part, MPFR_RNDN);
    mpfr_sub(v, v, part, MPFR_RNDN);
    mpfr_clear(part);
    return leading;
}

// C = 2^16 / (the middle of the interval of entry `index`), rounded to an integer.
std::uint32_t LnFactor(unsigned index) {
    if (index == 0 || index == 255) return std::uint32_t{1} << kLnFactorBits;
    if (index < 128) {
        // m in [1 + index / 256, 1 + (index + 1) / 256): 2^16 / middle = 2^25 / (513 + 2 index).
        const std::uint32_t d = 513 + 2 * index;
        return ((std::uint32_t{1} << 26) + d) / (2 * d);
    }
    // m / 2 in [(index + 256) / 512, (index + 257) / 512): 2^16 / middle = 2^26 / (2 index + 513).
    const std::uint32_t d = 2 * index + 513;
    return ((std::uint32_t{1} << 27) + d) / (2 * d);
}

Tables MakeTables() {
    // Building the tables must not disturb the caller's exception flags.
    std::fexcept_t flags;
    std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
    Tables t;
    mpfr_t v;
    mpfr_init2(v, kTableBits);
    mpfr_const_log2(v, MPFR_RNDN);
    t.ln2Hi = TakeLeading(v, 48);
    t.ln2Lo = static_cast<double>(TakeLeading(v, 53));
    mpfr_const_log2(v, MPFR_RNDN);
    mpfr_div_2ui(v, v, 7, MPFR_RNDN);
    t.step1 = TakeLeading(v, 40);
    t.step2 = TakeLeading(v, 40);
    t.step3 = TakeLeading(v, 64);
    mpfr_const_log2(v, MPFR_RNDN);
    mpfr_ui_div(v, 128, v, MPFR_RNDN);
    t.invStep = TakeLeading(v, 64);
    for (unsigned index = 0; index < 256; ++index) {
        LnEntry& entry = t.ln[index];
        entry.factor = LnFactor(index);
        mpfr_set_ui(v, entry.factor, MPFR_RNDN);
        mpfr_ui_div(v, 1UL << kLnFactorBits, v, MPFR_RNDN);
        mpfr_log(v, v, MPFR_RNDN);
        entry.minusLogHi = TakeLeading(v, 64);
        entry.minusLogLo = static_cast<double>(TakeLeading(v, 53));
    }
    for (unsigned j = 0; j < 128; ++j) {
        Exp2Entry& entry = t.exp2[j];
        mpfr_set_ui(v, j, MPFR_RNDN);
        mpfr_div_2ui(v, v, 7, MPFR_RNDN);
        mpfr_exp2(v, v, MPFR_RNDN);
        entry.hi = static_cast<double>(TakeLeading(v, 32));
        entry.lo = static_cast<double>(TakeLeading(v, 53));
    }
    mpfr_clear(v);
    mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
    std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
    return t;
}

QUENDAR_INLINE const Tables& GetTables() {
    static const Tables tables = MakeTables();
    return tables;
}

// ---- Exact evaluation, for the arguments whose rounding the fast one cannot decide ----

// MPFR keeps constants such as ln 2 in caches of the calling thread; they are released when the
// thread ends.
struct MpfrCacheRelease {
    MpfrCacheRelease() = default;
    MpfrCacheRelease(const MpfrCacheRelease&) = delete;
    MpfrCacheRelease& operator=(const MpfrCacheRelease&) = delete;
    ~MpfrCacheRelease() { mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE); }
};

void ReleaseCacheWhenThreadEnds() { static thread_local const MpfrCacheRelease release; }

// MPFR rounds correctly at the precision of its result; 64 bits is the extended significand.
// Its own arithmetic may raise exception flags, so the caller's flags are saved and restored.
Real SlowLn(Real x) {
    ReleaseCacheWhenThreadEnds();
    std::fexcept_t flags;
    std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
    MPFR_DECL_INIT(argument, 64);
    MPFR_DECL_INIT(result, 64);
    mpfr_set_ld(argument, x, MPFR_RNDN);
    mpfr_log(result, argument, MPFR_RNDN);
    const Real y = mpfr_get_ld(result, MPFR_RNDN);
    std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
    return y;
}

// With the exponent range of the extended format (2^-16445 = 0.1b * 2^-16444 is the smallest
// subnormal, the largest finite value is below 2^16384), so that MPFR overflows where the format
// does, and rounds a result below the normal range once to the subnormal grid.
Real SlowExp(Real x) {
    ReleaseCacheWhenThreadEnds();
    std::fexcept_t flags;
    std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
    const mpfr_exp_t emin = mpfr_get_emin();
    const mpfr_exp_t emax = mpfr_get_emax();
    mpfr_set_emin(-16444);
    mpfr_set_emax(16384);
    MPFR_DECL_INIT(argument, 64);
    MPFR_DECL_INIT(result, 64);
    mpfr_set_ld(argument, x, MPFR_RNDN);
    const int inexact = mpfr_exp(result, argument, MPFR_RNDN);
    mpfr_subnormalize(result, inexact, MPFR_RNDN);
    const Real y = mpfr_get_ld(result, MPFR_RNDN);
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
    if (y == kInfinity) std::feraiseexcept(FE_OVERFLOW | FE_INEXACT);
    return y;
}

// hi 2^k for a normal or overflowing result, in two steps where 2^k itself is out of range.
// Exact unless it overflows, which it then raises.
QUENDAR_INLINE Real Scaled(Real hi, int k) {
    if (k >= -1022 && k <= 1023) [[likely]] {
        // 2^k as a double: its bits go to the multiplication through an 8-byte store.
        const std::uint64_t bits = static_cast<std::uint64_t>(k + 1023) << 52;
        double scale;
        std::memcpy(&scale, &bits, 8);
        return hi * scale;
    }
    if (k >= kMinExponent && k <= kExponentBias) return hi * PowerOfTwo(k);
    const int half = k / 2;
    return hi * PowerOfTwo(half) * PowerOfTwo(k - half);
}

// ln x = e ln 2 - ln c + ln(1 + r), with
// ln(1 + r) = r - r^2/2 + r^3 q(r), q(r) = 1/3 - r/4 + r^2/5 - r^3/6 + ... - r^7/10.
// Error bound, relative to the result, 2^-78.5. Next to 1 (c = 1, |r| < 2^-8, r exact, the
// result within a factor 1 +- 2^-9 of r): r^3 q(r), evaluated in extended arithmetic but for
// r^2 h(r) (within 2^-67 of q), is within 2^-61.4 of itself and at most 2^-17.6 of the
// result, so 2^-79.0; the series' rest, r^10/11, 2^-83.5; the two last sums, 2^-80.6. Elsewhere
// |r| < 2^-9 and |ln x| > 2^-9 (2^-80.3 in all); -ln c and ln 2 are exact to 2^-100. Everything
// else is exact.
QUENDAR_INLINE Approximation LnOfPositive(Real x) {
    const Tables& t = GetTables();
    const Fields fields = FieldsOf(x);
    std::uint64_t m = fields.significand;
    int e = fields.exponent - kExponentBias;
    if (fields.exponent == 0) {
        const int shift = std::countl_zero(m);
        m <<= shift;
        e = kMinExponent - shift;
    }
    // x = m 2^(e - 63) with 2^63 <= m < 2^64. From 1.5 on, x is taken as (m / 2) 2^(e + 1).
    const auto index = static_cast<unsigned>(m >> 55) - 256;
    const LnEntry& entry = t.ln[index];
    const bool upperHalf = index >= 128;
    if (upperHalf) ++e;
    const int shift = 63 + kLnFactorBits + (upperHalf ? 1 : 0);
    // r = m C / 2^shift - 1, exactly: the integer m C - 2^shift below 2^72, cut at bit 32.
    const __int128 scaled =
        static_cast<__int128>(m) * static_cast<__int128>(entry.factor) - (__int128{1} << shift);
    const auto upper = static_cast<std::int64_t>(scaled >> 32);
    const auto lower = static_cast<std::int64_t>(scaled & 0xffffffff);
    const Pair r0 = FastTwoSum(static_cast<Real>(upper) * 0x1p32L, static_cast<Real>(lower));
    const Real unit = upperHalf ? 0x1p-80L : 0x1p-79L;
    const Real rh = r0.hi * unit;
    const Real rl = r0.lo * unit;

    // r^2 exactly, and r - r^2/2.
    const Pair rHalves = Split(rh);
    const Pair square = TwoProduct(rh, rHalves, rh, rHalves);
    const Pair s = FastTwoSum(rh, -(square.hi * 0.5L));
    // q(r) = 1/3 - r/4 + r^2 h(r): h(r) = 1/5 - r/6 + ... - r^5/10 in double, by pairs of terms,
    // which leaves the extended registers to the rest.
    const Real r2 = square.hi;
    const auto rd = static_cast<double>(rh);
    const double rd2 = rd * rd;
    const double h = ((1.0 / 5) + rd * (-1.0 / 6)) +
                     rd2 * (((1.0 / 7) + rd * -0.125) + rd2 * ((1.0 / 9) + rd * -0.1));
    const Real q = ((1.0L / 3) + rh * -0.25) + r2 * h;
    const Real tail = (r2 * rh) * q;
    // The rest of r - r^2/2 with r = rh + rl: rl - rh rl - square.lo / 2.
    const Real rRest = (rl - rh * rl) - square.lo * 0.5L;

    // e ln 2 - ln c is 0 (c = 1, e = 0) or above 2^-8.4 in magnitude, and |r| < 2^-8.9 there.
    const auto ef = static_cast<Real>(e);
    const Pair lead = FastTwoSum(ef * t.ln2Hi, entry.minusLogHi);
    const Pair sum = FastTwoSum(lead.hi, s.hi);
    const Real small = entry.minusLogLo + ef * t.ln2Lo;
    const Real lo = ((sum.lo + lead.lo) + (s.lo + small)) + (rRest + tail);
    // |lo| < 2^-17.6 |ln x|; with lo +- bound rounded, the error is below 2^-78.4 |ln x|, and
    // 2^-78 |sum.hi| is above it.
    return {sum.hi, lo, std::fabs(sum.hi) * kLnRelativeError, 0};
}

// exp x = 2^k 2^(j/128) exp r, exp r = 1 + r + r^2/2 + r^3/6 + r^4 q(r),
// q(r) = 1/24 + r/120 + r^2/720 + r^3/5040, |r| <= 2^-8.53.
// Error bound, relative to the result, 2^-80.1: rounding hi w and the sum with it, each below
// 2^-82; rounding r^2 and w, each below half a unit of 2^-18, 2^-83; the series' rest, r^8/8!,
// 2^-83.5; r^2 rl/2 left out, 2^-84; 2^(j/128) exact to 2^-86; the rest below 2^-89; r exact to
// 2^-128. Everything else is exact.
QUENDAR_INLINE Approximation ExpOfModerate(Real x) {
    const Tables& t = GetTables();
    // n = x 128 / ln 2 rounded to an integer by adding and subtracting 1.5 2^63; as a double
    // (exact, |n| < 2^22) it reaches an integer register through an 8-byte store.
    constexpr Real kShifter = 0x3p62L;
    const Real nf = (x * t.invStep + kShifter) - kShifter;
    const auto n = static_cast<std::int64_t>(static_cast<double>(nf));
    // r = x - n ln 2 / 128: x - n step1 is exact (the two are within a factor 2), then the rest.
    const Real r1 = x - nf * t.step1;
    const Pair r = TwoSum(r1, -(nf * t.step2));
    const Real rh = r.hi;
    const Real rl = r.lo - nf * t.step3;

    // exp r = 1 + rh + w, w = r^2/2 + r^3/6 + r^4 q(r) + rl + rh rl, |w| < 2^-18.
    const Real r2 = rh * rh;
    const Real q = ((1.0 / 24) + rh * (1.0 / 120)) + r2 * ((1.0 / 720) + rh * (1.0 / 5040));
    const Real tail = (r2 * rh) * (1.0L / 6) + (r2 * r2) * q;
    const Real w = r2 * 0.5L + ((rl + rh * rl) + tail);

    // 2^(j/128) exp r = hi + hi rh + (hi w + lo (1 + rh + w)): hi has 32 bits, so hi times each
    // 32-bit half of rh is exact.
    const Exp2Entry& entry = t.exp2[n & 127];
    const Real th = entry.hi;
    const Pair rHalves = Split(rh);
    const Pair lead = FastTwoSum(th, th * rHalves.hi);
    const Real small = (lead.lo + th * rHalves.lo) + entry.lo * ((1 + rh) + w);
    const Real lo = th * w + small;
    // hi < 2.03 and |lo| < 2^-17: with lo +- bound rounded, the error is below 2^-78.9.
    return {lead.hi, lo, 2.125L * kExpRelativeError, static_cast<int>(n >> 7)};
}

}  // namespace

namespace exact_math_detail {

Approximation LnApproximation(Real x) { return LnOfPositive(x); }

Approximation ExpApproximation(Real x) { return ExpOfModerate(x); }

}  // namespace exact_math_detail

Real Ln(Real x) {
    // Quiet comparisons: a NaN argument raises no invalid operation.
    if (!(std::isgreater(x, 0.0L) && std::isless(x, kInfinity))) [[unlikely]] {
        if (std::isnan(x)) return x + x;
        if (x == 0) {
            std::feraiseexcept(FE_DIVBYZERO);
            return -kInfinity;
        }
        if (x < 0) {
            std::feraiseexcept(FE_INVALID);
            return std::numeric_limits<Real>::quiet_NaN();
        }
        return x;  // +inf
    }
    Real y;
    if (Rounded(LnOfPositive(x), y)) [[likely]] {
        return y;
    }
    return SlowLn(x);
}

Real Exp(Real x) {
    // ln of the largest finite value is 11356.52...; e^-11400 is below half the smallest
    // subnormal, 2^-16446; exp x and 1 + x round alike below 2^-66.
    // Quiet comparisons: a NaN argument raises no invalid operation.
    if (!(std::islessequal(x, 11357.0L) && std::isgreaterequal(x, -11400.0L) &&
          std::isgreaterequal(std::fabs(x), 0x1p-66L))) [[unlikely]] {
        if (std::isnan(x)) return x + x;
        if (x > 11357) {
            if (x == kInfinity) return x;
            std::feraiseexcept(FE_OVERFLOW | FE_INEXACT);
            return kInfinity;
        }
        if (x < -11400) return 0;
        return 1 + x;
    }
    const Approximation a = ExpOfModerate(x);
    Real y;
    // hi is at least 0.99: from scale -16381 on, the result is normal. Below, where it may not
    // be, the exact evaluation rounds it once to the subnormal grid.
    if (a.scale > kMinExponent && Rounded(a, y)) [[likely]] {
        return Scaled(y, a.scale);
    }
    return SlowExp(x);
}

}  // namespace quendar
