#pragma once

#include <algorithm>
#include <cmath>

namespace vantor
{
/** ln(10)/20: gain = exp(kDbToExponent * dB) is 10^(dB/20), cheaper than pow. */
inline constexpr float kDbToExponent = 0.115129255f;

/** 2*pi as the single-precision constant the filter designs use. */
inline constexpr float kTwoPi = 6.2831855f;

/** Linear gain of a gain reduction in dB (positive reduces): 10^(-grDb/20). */
inline float gainFromReductionDb(float grDb) noexcept
{
    return std::exp(-kDbToExponent * grDb);
}

/** tanh(x) rounded to float, from one double-precision exp: within about half an ulp of the exact
    value (the library's tanhf is no closer) at a fraction of tanhf's cost, which goes through
    expm1f. Below 1e-4 the series x - x^3/3 avoids the cancellation in 1 - 2/(e + 1). */
inline float fastTanh(float x) noexcept
{
    const double v = x;
    const double magnitude = std::abs(v);
    if (magnitude < 1e-4)
        return static_cast<float>(v - v * v * v * (1.0 / 3.0));
    const double t = 1.0 - 2.0 / (std::exp(2.0 * magnitude) + 1.0);
    return static_cast<float>(std::copysign(t, v));
}

/** 20 log10(w) for w > 0, as (20/ln 10) ln(w): logf is much cheaper than log10f, and the result
    differs by float rounding only. */
inline float amplitudeToDb(float w) noexcept
{
    return 8.68588964f * std::log(w);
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
