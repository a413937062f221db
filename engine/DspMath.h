#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vantor
{
/** ln(10)/20: gain = exp(kDbToExponent * dB) is 10^(dB/20), cheaper than pow. */
inline constexpr float kDbToExponent = 0.115129255f;

/** 20/ln(10): dB = kDbPerNeper * ln(amplitude). */
inline constexpr float kDbPerNeper = 8.68588964f;

/** 2*pi as the single-precision constant the filter designs use. */
inline constexpr float kTwoPi = 6.2831855f;

/** Linear gain of a gain reduction in dB (positive reduces): 10^(-grDb/20). */
inline float gainFromReductionDb(float grDb) noexcept
{
    return std::exp(-kDbToExponent * grDb);
}

namespace tanhParts
{
/** e^(2 |x|) = e^r 2^n with |r| <= ln2/2, for magnitude = |x| (capped at 20: tanh is 1 in
    float well before). */
struct Reduced
{
    double r;
    int n;
};

inline Reduced reduce(double magnitude) noexcept
{
    const double twice = 2.0 * (magnitude < 20.0 ? magnitude : 20.0);
    const int n = static_cast<int>(twice * 1.4426950408889634 + 0.5); // positive: truncation is floor
    const double whole = n;
    return {(twice - whole * 6.93147180369123816490e-01) - whole * 1.90821492927058770002e-10, n};
}

// Vectors of doubles pass only through functions that are always inlined: no call, so no ABI.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
/** e^r by its Taylor polynomial of degree 9 (relative error below 1e-12 for |r| <= ln2/2), for
    one double or a vector of them: the scalar and the lane tanh take it from here alike. */
template <typename T> [[gnu::always_inline]] inline T expPolynomial(T r) noexcept
{
    T p = T{} + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    return p * r + 1.0;
}
#pragma GCC diagnostic pop

/** tanh(v) as a float from e^r (the Taylor polynomial of degree 9) and the reduction: 1 - 2/(e + 1)
    with e = e^r 2^n, and below |v| = 1e-4, where that form would cancel, the series v - v^3/3. */
inline float fromExp(double expOfR, const Reduced& reduced, double v) noexcept
{
    // 2^n from its bits: exact, as the lanes form it.
    const std::uint64_t scaleBits = static_cast<std::uint64_t>(reduced.n + 1023) << 52;
    double scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    const double e = expOfR * scale;
    const double magnitude = std::abs(v);
    const double t = magnitude < 1e-4 ? magnitude - magnitude * magnitude * magnitude * (1.0 / 3.0)
                                      : 1.0 - 2.0 / (e + 1.0);
    return static_cast<float>(std::copysign(t, v));
}
} // namespace tanhParts

/** tanh(x) rounded to float, within about half an ulp of the exact value (the library's tanhf
    is no closer): in double, e^(2|x|) from a degree-9 polynomial on [-ln2/2, ln2/2] (relative
    error below 1e-12), then 1 - 2/(e + 1); below 1e-4 the series x - x^3/3 avoids that form's
    cancellation. A NaN stays NaN. The operations are lanes::tanhRounded4's, one lane of it, so a
    block of samples through the lanes gives exactly what this gives sample by sample. */
inline float fastTanh(float x) noexcept
{
    if (x != x)
        return x;
    const double v = x;
    const tanhParts::Reduced reduced = tanhParts::reduce(std::abs(v));
    return tanhParts::fromExp(tanhParts::expPolynomial(reduced.r), reduced, v);
}

/** 20 log10(w) for w > 0, as (20/ln 10) ln(w): logf is much cheaper than log10f, and the result
    differs by float rounding only. */
inline float amplitudeToDb(float w) noexcept
{
    return kDbPerNeper * std::log(w);
}

/** Clamps x to lo..hi (lo <= hi); a NaN x stays NaN. */
inline float clampf(float x, float lo, float hi) noexcept
{
    return x < lo ? lo : (x > hi ? hi : x);
}

/** One-pole coefficient exp(-1/(T*0.001*rate)) for a time T in ms. The product is formed in
    double and rounded to float before the division, which keeps results identical whatever
    the caller's rate type. T*rate must be positive. */
inline float onePoleCoeffMs(float timeMs, double sampleRate) noexcept
{
    const float samples = static_cast<float>(static_cast<double>(timeMs) * 0.001 * sampleRate);
    return std::exp(-1.0f / samples);
}

/** One-pole coefficient exp(-1/(T*rate)) for a time T in seconds, computed in double. */
inline float onePoleCoeffSeconds(double seconds, double sampleRate) noexcept
{
    return static_cast<float>(std::exp(-1.0 / (seconds * sampleRate)));
}
} // namespace vantor
