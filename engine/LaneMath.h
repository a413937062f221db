#pragma once

#include "DspMath.h"

#include <climits>
#include <cstdint>
#include <xmmintrin.h>

namespace vantor::lanes
{
/** Float lanes as GCC vector types: independent channels and bands run side by side, one per
    lane. The same source serves any width: a build for the x86-64 baseline (SSE2) runs F4 in one
    register and F8 in two, a function compiled for AVX2 runs F8 in one. Everything here is
    always inlined, so it takes the instruction set of the function that uses it. */
using F4 = float __attribute__((vector_size(16)));
using F8 = float __attribute__((vector_size(32)));

/** Sixteen float lanes, for functions compiled for AVX-512 only (one register there). */
using F16 = float __attribute__((vector_size(64)));

template <typename V> struct Traits;
template <> struct Traits<F16>
{
    static constexpr int kWidth = 16;
    using Int = std::int32_t __attribute__((vector_size(64)));
};
template <> struct Traits<F4>
{
    static constexpr int kWidth = 4;
    using Int = std::int32_t __attribute__((vector_size(16)));
};
template <> struct Traits<F8>
{
    static constexpr int kWidth = 8;
    using Int = std::int32_t __attribute__((vector_size(32)));
};

/** A lane mask: all bits set where a comparison held. */
template <typename V> using Mask = typename Traits<V>::Int;
template <typename V> inline constexpr int kWidth = Traits<V>::kWidth;

/** A kernel compiled twice, for AVX2 and for the x86-64 baseline, the loader picking one when the
    library loads. ThreadSanitizer instruments the picking function, which the loader runs before
    the sanitizer's runtime has started: its builds keep the baseline kernel only. */
#if defined(__SANITIZE_THREAD__)
#define VANTOR_LANE_KERNEL
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VANTOR_LANE_KERNEL
#endif
#endif
#ifndef VANTOR_LANE_KERNEL
#define VANTOR_LANE_KERNEL [[gnu::target_clones("avx2", "default")]]
#endif

/** A kernel compiled for AVX-512 (the x86-64-v4 set: foundation, DQ, BW and VL; without DQ, GCC
    builds vector comparisons lane by lane). Called only where processorHasAvx512() holds, and from
    a file built without fused multiply-adds, which this target would bring: every width must give
    the same values. */
#define VANTOR_AVX512_KERNEL [[gnu::target("avx512f,avx512dq,avx512bw,avx512vl")]]

#define VANTOR_LANE_INLINE [[gnu::always_inline]] inline
// Eight-float vectors pass through functions that are always inlined: no call, so no ABI.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

template <typename V> VANTOR_LANE_INLINE V splat(float x) noexcept
{
    // x - 0 is x for every x, -0 included (-0 + 0 would be +0).
    return x - V{};
}

/** Loads kWidth<V> floats from values. */
template <typename V> VANTOR_LANE_INLINE V load(const float* values) noexcept
{
    V v;
    __builtin_memcpy(&v, values, sizeof v);
    return v;
}

template <typename V> VANTOR_LANE_INLINE void store(float* values, V v) noexcept
{
    __builtin_memcpy(values, &v, sizeof v);
}

/** One float field of the records in lanes 0..kWidth<V>-1 (records[i] for lane i) as a vector. */
template <typename V, auto field, typename Record>
VANTOR_LANE_INLINE V gather(Record* const* records) noexcept
{
    V v;
    for (int i = 0; i < kWidth<V>; ++i)
        v[i] = records[i]->*field;
    return v;
}

/** Writes lane i of v into the field of records[i]. */
template <typename V, auto field, typename Record>
VANTOR_LANE_INLINE void scatter(Record* const* records, V v) noexcept
{
    for (int i = 0; i < kWidth<V>; ++i)
        records[i]->*field = v[i];
}

/** ifTrue where the mask is set, ifFalse elsewhere. */
template <typename V> VANTOR_LANE_INLINE V select(Mask<V> m, V ifTrue, V ifFalse) noexcept
{
    return m ? ifTrue : ifFalse;
}

/** Lane-wise minimum with the scalar std::min's choice: b where b < a, else a. */
template <typename V> VANTOR_LANE_INLINE V min(V a, V b) noexcept
{
    return b < a ? b : a;
}

/** Lane-wise maximum with the scalar std::max's choice: b where a < b, else a. */
template <typename V> VANTOR_LANE_INLINE V max(V a, V b) noexcept
{
    return a < b ? b : a;
}

/** Clamps like the scalar clampf: x < lo gives lo, x > hi gives hi, a NaN x stays NaN. */
template <typename V> VANTOR_LANE_INLINE V clamp(V x, V lo, V hi) noexcept
{
    return x < lo ? lo : (x > hi ? hi : x);
}

template <typename V> VANTOR_LANE_INLINE V abs(V x) noexcept
{
    return (V)((Mask<V>)x & (Mask<V>{} + 0x7fffffff));
}

/** floor for |x| below 2^31: truncation, then one down where that rounded up. */
template <typename V> VANTOR_LANE_INLINE V floor(V x) noexcept
{
    const V truncated = __builtin_convertvector(__builtin_convertvector(x, Mask<V>), V);
    return truncated - (V)((Mask<V>)(truncated > x) & (Mask<V>)splat<V>(1.0f));
}

/** e^x, within 2 ulp over the float range (a Cephes-style reduction to [-ln2/2, ln2/2] and a
    degree-6 polynomial). Arguments are clamped to -87.3..88: large negative ones give about
    1e-38, which the processor's flush-to-zero treats as 0, large positive ones e^88. */
template <typename V> VANTOR_LANE_INLINE V exp(V x) noexcept
{
    x = min(max(x, splat<V>(-87.3365447f)), splat<V>(88.0f));
    const V n = floor(x * 1.44269504088896341f + 0.5f);
    // ln 2 split in two so that n ln2 subtracts exactly.
    x = x - n * 0.693359375f;
    x = x - n * -2.12194440e-4f;

    V p = splat<V>(1.9875691500e-4f);
    p = p * x + 1.3981999507e-3f;
    p = p * x + 8.3334519073e-3f;
    p = p * x + 4.1665795894e-2f;
    p = p * x + 1.6666665459e-1f;
    p = p * x + 5.0000001201e-1f;
    const V y = p * (x * x) + x + 1.0f;

    const Mask<V> exponent = (__builtin_convertvector(n, Mask<V>) + 127) << 23;
    return y * (V)exponent;
}

/** Natural logarithm of x > 0 (normal floats), within 2 ulp: the exponent apart, a degree-9
    polynomial of the mantissa around 1 (Cephes' logf). Zero, negative and denormal arguments
    give meaningless finite values; callers keep x positive and normal. */
template <typename V> VANTOR_LANE_INLINE V log(V x) noexcept
{
    const Mask<V> bits = (Mask<V>)x;
    V e = __builtin_convertvector((bits >> 23) - 126, V);
    // The mantissa as a float in [0.5, 1).
    V m = (V)((bits & 0x007fffff) | (Mask<V>)splat<V>(0.5f));

    // Below sqrt(1/2) use 2m - 1 and one exponent less, so the argument stays near 0.
    const Mask<V> small = m < 0.707106781186547524f;
    e = e - (V)(small & (Mask<V>)splat<V>(1.0f));
    m = m - 1.0f + (V)(small & (Mask<V>)m);

    const V z = m * m;
    V p = splat<V>(7.0376836292e-2f);
    p = p * m + -1.1514610310e-1f;
    p = p * m + 1.1676998740e-1f;
    p = p * m + -1.2420140846e-1f;
    p = p * m + 1.4249322787e-1f;
    p = p * m + -1.6668057665e-1f;
    p = p * m + 2.0000714765e-1f;
    p = p * m + -2.4999993993e-1f;
    p = p * m + 3.3333331174e-1f;
    V y = p * m * z;
    y = y + e * -2.12194440e-4f;
    y = y - 0.5f * z;
    return m + y + e * 0.693359375f;
}

/** Below this |x|, tanh takes its odd polynomial: above, 1 - 2/(e^2x + 1) no longer cancels. */
inline constexpr float kTanhSeriesLimit = 0.625f;

/** tanh's odd polynomial alone, for callers that know every lane lies below kTanhSeriesLimit
    (or a NaN lane does not matter): the same value tanh gives there. */
template <typename V> VANTOR_LANE_INLINE V tanhSeries(V x) noexcept
{
    // Estrin's scheme: the polynomial in z = x^2 as two halves joined by z^2, fewer operations
    // in a row than Horner's rule (the gain computer's ceiling sits on a per-frame chain).
    const V z = x * x;
    const V z2 = z * z;
    const V low = z * 1.33314422036e-1f + -3.33332819422e-1f;
    const V high = z * 2.06390887954e-2f + -5.37397155531e-2f;
    const V p = (z2 * -5.70498872745e-3f + high) * z2 + low;
    return (x * z) * p + x;
}

/** tanh(x), within 2 ulp: an odd polynomial below |x| = kTanhSeriesLimit, 1 - 2/(e^2x + 1)
    above; saturates to +-1 for large |x|. */
template <typename V> VANTOR_LANE_INLINE V tanh(V x) noexcept
{
    const V magnitude = abs(x);
    const V near = tanhSeries(x);
    const V far = 1.0f - 2.0f / (exp(magnitude + magnitude) + 1.0f);
    const V signedFar = (V)((Mask<V>)far | ((Mask<V>)x & (Mask<V>{} + INT32_MIN)));
    return magnitude < kTanhSeriesLimit ? near : signedFar;
}

/** Whether any lane of the mask (all bits set or none in each lane) is set: one sign-bit
    gather instead of a test lane by lane. */
template <typename V> VANTOR_LANE_INLINE bool any(Mask<V> m) noexcept
{
    if constexpr (kWidth<V> == 8)
    {
        const Mask<F4> either =
            __builtin_shufflevector(m, m, 0, 1, 2, 3) | __builtin_shufflevector(m, m, 4, 5, 6, 7);
        return _mm_movemask_ps((__m128)either) != 0;
    }
    else if constexpr (kWidth<V> == 4)
        return _mm_movemask_ps((__m128)m) != 0;
    else
        return m[0] != 0;
}

/** One float as a vector of one lane: the functions here compile to scalar code for it with the
    same operations in the same order, so a single value gets exactly what each lane gets. */
using F1 = float __attribute__((vector_size(4)));
template <> struct Traits<F1>
{
    static constexpr int kWidth = 1;
    using Int = std::int32_t __attribute__((vector_size(4)));
};

/** Four double lanes: tanhRounded4's working precision. */
using D4 = double __attribute__((vector_size(32)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using L4 = std::int64_t __attribute__((vector_size(32)));

/** Eight double lanes, for functions compiled for AVX-512 only (one register there). */
using D8 = double __attribute__((vector_size(64)));
using I8 = std::int32_t __attribute__((vector_size(32)));
using L8 = std::int64_t __attribute__((vector_size(64)));

/** The integer vectors of a double vector's width: 32-bit lanes (Int) and 64-bit lanes (Long). */
template <typename D> struct DoubleTraits;
template <> struct DoubleTraits<D4>
{
    using Int = I4;
    using Long = L4;
};
template <> struct DoubleTraits<D8>
{
    using Int = I8;
    using Long = L8;
};

/** fastTanh of floats F worked out in doubles D of as many lanes (F4 and D4, or F8 and D8 where
    AVX-512 is), one lane of it the scalar form to the bit (the saturators' antialiased distortion
    products depend on it): in double precision, e^(2|x|) from a degree-9
    polynomial on [-ln2/2, ln2/2] (relative error below 1e-12), then 1 - 2/(e + 1), and the series
    x - x^3/3 below 1e-4 where that would cancel. Rounded to float, within about half an ulp of the
    exact value. A NaN stays NaN. */
template <typename F, typename D> VANTOR_LANE_INLINE F tanhRoundedIn(F xf) noexcept
{
    using Int = typename DoubleTraits<D>::Int;
    using Long = typename DoubleTraits<D>::Long;
    const D x = __builtin_convertvector(xf, D);
    const D magnitude = (D)((Long)x & (Long{} + 0x7fffffffffffffffLL));
    // tanh is 1 in float well before 2|x| = 40.
    const D twice = 2.0 * (magnitude < 20.0 ? magnitude : D{} + 20.0);

    const D nd = twice * 1.4426950408889634 + 0.5;
    const Int n = __builtin_convertvector(nd, Int); // nd > 0: truncation is floor
    const D whole = __builtin_convertvector(n, D);
    const D r = (twice - whole * 6.93147180369123816490e-01) - whole * 1.90821492927058770002e-10;
    const D p = tanhParts::expPolynomial(r);
    const Long exponent = (__builtin_convertvector(n, Long) + 1023) << 52;
    const D e = p * (D)exponent;

    const D far = 1.0 - 2.0 / (e + 1.0);
    const D series = magnitude - magnitude * magnitude * magnitude * (1.0 / 3.0);
    const D t = magnitude < 1e-4 ? series : far;
    const D signedT = (D)((Long)t | ((Long)x & (Long{} + INT64_MIN)));
    // A NaN stays NaN, as in fastTanh.
    return __builtin_convertvector(x == x ? signedT : x, F);
}

/** tanhRoundedIn of four floats. */
VANTOR_LANE_INLINE F4 tanhRounded4(F4 xf) noexcept
{
    return tanhRoundedIn<F4, D4>(xf);
}

/** expDoubles' argument reduction: x = n ln 2 + r with |r| <= ln2/2 (ln 2 split in two). */
template <typename D> struct ExpReduced
{
    D r;
    typename DoubleTraits<D>::Int n;
};

template <typename D> VANTOR_LANE_INLINE ExpReduced<D> expReduce(D x) noexcept
{
    using Int = typename DoubleTraits<D>::Int;
    const D scaled = x * 1.4426950408889634;
    const Int n = __builtin_convertvector(scaled + (scaled < 0.0 ? D{} - 0.5 : D{} + 0.5), Int);
    const D whole = __builtin_convertvector(n, D);
    return {(x - whole * 6.93147180369123816490e-01) - whole * 1.90821492927058770002e-10, n};
}

/** The Taylor polynomial of e^r to degree 10, highest term first: within 3e-13 relative on
    [-ln2/2, ln2/2]. The antialiasing's antiderivatives need no more: their errors vary smoothly,
    so a step's difference of them hardly carries any, and the float quotients come out as with
    full double precision but for an ulp in about one step in two thousand. */
inline constexpr double kExpInverseFactorials[] = {
    1.0 / 3628800.0, 1.0 / 362880.0, 1.0 / 40320.0, 1.0 / 5040.0, 1.0 / 720.0, 1.0 / 120.0,
    1.0 / 24.0,      1.0 / 6.0,      1.0 / 2.0,     1.0,          1.0};

/** e^(n ln 2 + r) from the polynomial's value p at r. */
template <typename D> VANTOR_LANE_INLINE D expScale(D p, typename DoubleTraits<D>::Int n) noexcept
{
    using Long = typename DoubleTraits<D>::Long;
    const Long exponent = (__builtin_convertvector(n, Long) + 1023) << 52;
    return p * (D)exponent;
}

/** The polynomials with the coefficients c (highest power first) at each of the K arguments
    at[k], by Horner's rule, the K of them stepped side by side so that their dependency chains
    overlap. */
template <int K, int N, typename D>
VANTOR_LANE_INLINE void polynomialsSideBySide(const D (&at)[K], const double (&c)[N], D (&out)[K]) noexcept
{
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k)
        out[k] = D{} + c[0];
    for (int i = 1; i < N; ++i)
#pragma GCC unroll 16
        for (int k = 0; k < K; ++k)
            out[k] = out[k] * at[k] + c[i];
}

/** e^x of K double vectors (D4 or D8) for |x| <= 700, within 3e-13 relative: rounded reduction by ln 2
    and the Taylor polynomial of degree 10 on [-ln2/2, ln2/2]. The K polynomials are stepped side by
    side, so their dependency chains overlap; each vector takes the same operations whatever K, so
    the same value. */
template <int K, typename D> VANTOR_LANE_INLINE void expDoubles(const D (&x)[K], D (&out)[K]) noexcept
{
    ExpReduced<D> reduced[K];
    D r[K];
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k)
    {
        reduced[k] = expReduce(x[k]);
        r[k] = reduced[k].r;
    }
    D p[K];
    polynomialsSideBySide(r, kExpInverseFactorials, p);
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k)
        out[k] = expScale(p[k], reduced[k].n);
}

/** logDoubles' reduction: x = 2^e m with m in [sqrt(1/2), sqrt(2)), s = (m - 1)/(m + 1). */
template <typename D> struct LogReduced
{
    D e, s, s2;
};

template <typename D> VANTOR_LANE_INLINE LogReduced<D> logReduce(D x) noexcept
{
    using Long = typename DoubleTraits<D>::Long;
    const Long bits = (Long)x;
    // The exponent through a double whose low mantissa bits hold it: no 64-bit conversion needed.
    D e = (D)((bits >> 52) | 0x4330000000000000LL) - (4503599627370496.0 + 1023.0);
    D m = (D)((bits & 0x000fffffffffffffLL) | 0x3ff0000000000000LL);
    const auto high = m > 1.4142135623730951;
    m = high ? m * 0.5 : m;
    e = high ? e + 1.0 : e;
    const D s = (m - 1.0) / (m + 1.0);
    return {e, s, s * s};
}

/** atanh(s)/s as a series in s^2, highest power first: 1/13, 1/11, ..., 1/3, 1 (within 2e-12
    relative for s^2 <= 0.0295; see kExpInverseFactorials on why that serves). */
inline constexpr double kAtanhSeries[] = {1.0 / 13.0, 1.0 / 11.0, 1.0 / 9.0, 1.0 / 7.0,
                                          1.0 / 5.0,  1.0 / 3.0,  1.0};

/** Natural logarithm of K double vectors of positive normal doubles, within about 1e-12
    relative: the exponent apart, 2 atanh(s) by a series in s^2 (at most 0.0295) of seven terms.
    Stepped side by side as expDoubles. */
template <int K, typename D> VANTOR_LANE_INLINE void logDoubles(const D (&x)[K], D (&out)[K]) noexcept
{
    LogReduced<D> reduced[K];
    D s2[K];
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k)
    {
        reduced[k] = logReduce(x[k]);
        s2[k] = reduced[k].s2;
    }
    D series[K];
    polynomialsSideBySide(s2, kAtanhSeries, series);
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k)
    {
        const LogReduced<D>& l = reduced[k];
        out[k] =
            l.e * 6.93147180369123816490e-01 + (2.0 * l.s * series[k] + l.e * 1.90821492927058770002e-10);
    }
}

/** tanhRounded4 over any width. */
template <typename V> VANTOR_LANE_INLINE V tanhRounded(V x) noexcept
{
    V out;
    for (int at = 0; at < kWidth<V>; at += 4)
    {
        const F4 part{x[at], x[at + 1], x[at + 2], x[at + 3]};
        const F4 t = tanhRounded4(part);
        for (int i = 0; i < 4; ++i)
            out[at + i] = t[i];
    }
    return out;
}

/** Square root lane by lane, correctly rounded like the library's (the same value bit for bit),
    four lanes per instruction and without its errno check on negative arguments. */
template <typename V> VANTOR_LANE_INLINE V sqrt(V x) noexcept
{
    if constexpr (kWidth<V> == 8)
    {
        // Halves by shuffles, which the compiler turns into one extract and one insert.
        const F4 low = _mm_sqrt_ps(__builtin_shufflevector(x, x, 0, 1, 2, 3));
        const F4 high = _mm_sqrt_ps(__builtin_shufflevector(x, x, 4, 5, 6, 7));
        return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
    }
    else
    {
        static_assert(kWidth<V> == 4);
        return _mm_sqrt_ps(x);
    }
}

/** Two vectors side by side as one of twice the width, and its halves back. */
template <typename V> VANTOR_LANE_INLINE auto join(V low, V high) noexcept
{
    static_assert(sizeof(V) == 16, "four lanes");
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

VANTOR_LANE_INLINE F4 lowHalf(F8 v) noexcept
{
    return __builtin_shufflevector(v, v, 0, 1, 2, 3);
}

VANTOR_LANE_INLINE F4 highHalf(F8 v) noexcept
{
    return __builtin_shufflevector(v, v, 4, 5, 6, 7);
}

/** An 8 x 8 block transposed in registers: r[i][j] becomes r[j][i]. */
VANTOR_LANE_INLINE void transpose8(F8 (&r)[8]) noexcept
{
    F8 t[8];
    for (int i = 0; i < 8; i += 2)
    {
        t[i] = __builtin_shufflevector(r[i], r[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[i + 1] = __builtin_shufflevector(r[i], r[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    F8 u[8];
    for (int i = 0; i < 8; i += 4)
    {
        u[i] = __builtin_shufflevector(t[i], t[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 1] = __builtin_shufflevector(t[i], t[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[i + 2] = __builtin_shufflevector(t[i + 1], t[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 3] = __builtin_shufflevector(t[i + 1], t[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int i = 0; i < 4; ++i)
    {
        r[i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[i + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

/** Eight rows side by side, a lane each: lanes[t][i] = rows[i][t] for t < count. */
VANTOR_LANE_INLINE void rowsToLanes(const float* const* rows, float (*lanes)[8], int count) noexcept
{
    int t = 0;
    for (; t + 8 <= count; t += 8)
    {
        F8 block[8];
        for (int i = 0; i < 8; ++i)
            block[i] = load<F8>(rows[i] + t);
        transpose8(block);
        for (int j = 0; j < 8; ++j)
            store(lanes[t + j], block[j]);
    }
    for (; t < count; ++t)
        for (int i = 0; i < 8; ++i)
            lanes[t][i] = rows[i][t];
}

/** The lanes back into rows: rows[i][t] = lanes[t][i] for t < count. */
VANTOR_LANE_INLINE void lanesToRows(const float (*lanes)[8], float* const* rows, int count) noexcept
{
    int t = 0;
    for (; t + 8 <= count; t += 8)
    {
        F8 block[8];
        for (int j = 0; j < 8; ++j)
            block[j] = load<F8>(lanes[t + j]);
        transpose8(block);
        for (int i = 0; i < 8; ++i)
            store(rows[i] + t, block[i]);
    }
    for (; t < count; ++t)
        for (int i = 0; i < 8; ++i)
            rows[i][t] = lanes[t][i];
}

#pragma GCC diagnostic pop
#undef VANTOR_LANE_INLINE
} // namespace vantor::lanes

namespace vantor
{
/** tanh(x) in float arithmetic, within 2 ulp: lanes::tanh's operations on one value, so a block
    of samples through the lanes gives exactly what this gives sample by sample. Several times
    cheaper than fastTanh's double-precision form. */
inline float floatTanh(float x) noexcept
{
    return lanes::tanh(lanes::F1{x})[0];
}
} // namespace vantor
