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
