#pragma once

#include <emmintrin.h>

namespace vantor::lanes
{
/** Four float lanes in one SSE2 register, the x86-64 baseline every host machine has. GCC's vector
    extensions give it the arithmetic operators; the functions below add what they lack.
    Independent channels and bands run side by side in the lanes, one per lane. */
using F4 = __m128;
/** A lane mask: all bits set where a comparison held. */
using Mask = __m128;

inline constexpr int kWidth = 4;

inline F4 splat(float x) noexcept
{
    return _mm_set1_ps(x);
}

inline F4 zero() noexcept
{
    return _mm_setzero_ps();
}

/** Loads lanes 0..3 from four scalars. */
inline F4 make(float a, float b, float c, float d) noexcept
{
    return _mm_setr_ps(a, b, c, d);
}

inline float lane(F4 v, int i) noexcept
{
    alignas(16) float out[kWidth];
    _mm_store_ps(out, v);
    return out[i];
}

/** Lanes 1, 0, 3, 2: each lane of a pair meets its partner's value. */
inline F4 swapPairs(F4 v) noexcept
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1));
}

inline Mask greater(F4 a, F4 b) noexcept
{
    return _mm_cmpgt_ps(a, b);
}

inline Mask less(F4 a, F4 b) noexcept
{
    return _mm_cmplt_ps(a, b);
}

inline Mask lessEqual(F4 a, F4 b) noexcept
{
    return _mm_cmple_ps(a, b);
}

inline Mask greaterEqual(F4 a, F4 b) noexcept
{
    return _mm_cmpge_ps(a, b);
}

inline Mask both(Mask a, Mask b) noexcept
{
    return _mm_and_ps(a, b);
}

/** ifTrue where the mask is set, ifFalse elsewhere. */
inline F4 select(Mask m, F4 ifTrue, F4 ifFalse) noexcept
{
    return _mm_or_ps(_mm_and_ps(m, ifTrue), _mm_andnot_ps(m, ifFalse));
}

/** Lane-wise minimum with the scalar std::min's choice: a when !(b < a). */
inline F4 min(F4 a, F4 b) noexcept
{
    return _mm_min_ps(b, a);
}

/** Lane-wise maximum with the scalar std::max's choice: a when !(a < b). */
inline F4 max(F4 a, F4 b) noexcept
{
    return _mm_max_ps(b, a);
}

/** Clamps like the scalar clampf: x < lo gives lo, x > hi gives hi, a NaN x stays NaN. */
inline F4 clamp(F4 x, F4 lo, F4 hi) noexcept
{
    return select(less(x, lo), lo, select(greater(x, hi), hi, x));
}

inline F4 abs(F4 x) noexcept
{
    return _mm_andnot_ps(splat(-0.0f), x);
}

inline F4 sqrt(F4 x) noexcept
{
    return _mm_sqrt_ps(x);
}

/** floor for |x| below 2^31: truncation, then one down where that rounded up. */
inline F4 floor(F4 x) noexcept
{
    const F4 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
    return truncated - _mm_and_ps(greater(truncated, x), splat(1.0f));
}

/** e^x, within 2 ulp over the float range (a Cephes-style reduction to [-ln2/2, ln2/2] and a
    degree-6 polynomial). Arguments are clamped to -87.3..88: large negative ones give about
    1e-38, which the processor's flush-to-zero treats as 0, large positive ones e^88. */
inline F4 exp(F4 x) noexcept
{
    x = min(max(x, splat(-87.3365447f)), splat(88.0f));
    const F4 n = floor(x * splat(1.44269504088896341f) + splat(0.5f));
    // ln 2 split in two so that n ln2 subtracts exactly.
    x = x - n * splat(0.693359375f);
    x = x - n * splat(-2.12194440e-4f);

    F4 p = splat(1.9875691500e-4f);
    p = p * x + splat(1.3981999507e-3f);
    p = p * x + splat(8.3334519073e-3f);
    p = p * x + splat(4.1665795894e-2f);
    p = p * x + splat(1.6666665459e-1f);
    p = p * x + splat(5.0000001201e-1f);
    const F4 y = p * (x * x) + x + splat(1.0f);

    const __m128i exponent = _mm_slli_epi32(_mm_add_epi32(_mm_cvttps_epi32(n), _mm_set1_epi32(127)), 23);
    return y * _mm_castsi128_ps(exponent);
}

/** Natural logarithm of x > 0 (normal floats), within 2 ulp: the exponent apart, a degree-9
    polynomial of the mantissa around 1 (Cephes' logf). Zero, negative and denormal arguments
    give meaningless finite values; callers keep x positive and normal. */
inline F4 log(F4 x) noexcept
{
    const __m128i bits = _mm_castps_si128(x);
    F4 e = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(126)));
    // The mantissa as a float in [0.5, 1).
    F4 m = _mm_or_ps(_mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x007fffff))), splat(0.5f));

    // Below sqrt(1/2) use 2m - 1 and one exponent less, so the argument stays near 0.
    const Mask small = less(m, splat(0.707106781186547524f));
    e = e - _mm_and_ps(small, splat(1.0f));
    m = m - splat(1.0f) + _mm_and_ps(small, m);

    const F4 z = m * m;
    F4 p = splat(7.0376836292e-2f);
    p = p * m + splat(-1.1514610310e-1f);
    p = p * m + splat(1.1676998740e-1f);
    p = p * m + splat(-1.2420140846e-1f);
    p = p * m + splat(1.4249322787e-1f);
    p = p * m + splat(-1.6668057665e-1f);
    p = p * m + splat(2.0000714765e-1f);
    p = p * m + splat(-2.4999993993e-1f);
    p = p * m + splat(3.3333331174e-1f);
    F4 y = p * m * z;
    y = y + e * splat(-2.12194440e-4f);
    y = y - splat(0.5f) * z;
    return m + y + e * splat(0.693359375f);
}

/** tanh(x), within 2 ulp: an odd polynomial below |x| = 0.625 (where 1 - 2/(e^2x + 1) would
    cancel), that formula above; saturates to +-1 for large |x|. */
inline F4 tanh(F4 x) noexcept
{
    const F4 magnitude = abs(x);
    const F4 z = x * x;
    F4 p = splat(-5.70498872745e-3f);
    p = p * z + splat(2.06390887954e-2f);
    p = p * z + splat(-5.37397155531e-2f);
    p = p * z + splat(1.33314422036e-1f);
    p = p * z + splat(-3.33332819422e-1f);
    const F4 near = p * z * x + x;

    const F4 far = splat(1.0f) - splat(2.0f) / (exp(magnitude + magnitude) + splat(1.0f));
    const F4 signedFar = _mm_or_ps(far, _mm_and_ps(x, splat(-0.0f)));
    return select(less(magnitude, splat(0.625f)), near, signedFar);
}
} // namespace vantor::lanes
