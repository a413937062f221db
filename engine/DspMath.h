#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vantor
{
/** ln(10)/20: gain = exp(kDbToExponent * dB) is 10^(dB/20), cheaper than pow. */
inline constexpr float kDbToExponent = 0.115129255f;

/** 2*pi as the single-precision constant the filter designs use. */
inline constexpr float kTwoPi = 6.2831855f;

/** 2^(j/32) for j = 0..31, the nearest doubles: expAccurate's table. */
inline constexpr double kExpFractions[32] = {
    0x1.0000000000000p+0,
    0x1.059b0d3158574p+0,
    0x1.0b5586cf9890fp+0,
    0x1.11301d0125b51p+0,
    0x1.172b83c7d517bp+0,
    0x1.1d4873168b9aap+0,
    0x1.2387a6e756238p+0,
    0x1.29e9df51fdee1p+0,
    0x1.306fe0a31b715p+0,
    0x1.371a7373aa9cbp+0,
    0x1.3dea64c123422p+0,
    0x1.44e086061892dp+0,
    0x1.4bfdad5362a27p+0,
    0x1.5342b569d4f82p+0,
    0x1.5ab07dd485429p+0,
    0x1.6247eb03a5585p+0,
    0x1.6a09e667f3bcdp+0,
    0x1.71f75e8ec5f74p+0,
    0x1.7a11473eb0187p+0,
    0x1.82589994cce13p+0,
    0x1.8ace5422aa0dbp+0,
    0x1.93737b0cdc5e5p+0,
    0x1.9c49182a3f090p+0,
    0x1.a5503b23e255dp+0,
    0x1.ae89f995ad3adp+0,
    0x1.b7f76f2fb5e47p+0,
    0x1.c199bdd85529cp+0,
    0x1.cb720dcef9069p+0,
    0x1.d5818dcfba487p+0,
    0x1.dfc97337b9b5fp+0,
    0x1.ea4afa2a490dap+0,
    0x1.f50765b6e4540p+0};

/** e^x in double, within a dozen double ulps, for the per-sample paths: no library call and nothing
    for the caller to save around it. x = (32 n + j) ln2/32 + r with |r| <= ln2/64; e^x is then
    2^n 2^(j/32) (the table, with n added to its exponent) times e^r, a degree-5 Taylor polynomial
    whose error (below 3e-15) is far under a float ulp: rounded to float the result is the
    correctly rounded e^x but for the rarest of ties. The rounding of 32 x/ln2 uses the
    1.5 2^52 trick, with no float-to-int conversion, so a NaN stays a NaN without undefined
    behaviour. |x| <= 708 (or NaN), where e^x is still a normal double: the caller bounds it. */
inline double expAccurate(double x) noexcept
{
    constexpr double kRoundingShift = 6755399441055744.0; // 1.5 * 2^52
    const double shifted = x * 46.166241308446828 + kRoundingShift;
    const double whole = shifted - kRoundingShift;
    // ln2/32 in two parts: whole times the first is exact.
    const double r = (x - whole * 0x1.62e42fee00000p-6) - whole * 0x1.a39ef35793c76p-38;
    const double p = 1.0 + r * (1.0 + r * (0.5 + r * (1.0 / 6.0 + r * (1.0 / 24.0 + r * (1.0 / 120.0)))));

    // 32 n + j sits in the low bits of shifted.
    std::int64_t bits = 0;
    std::memcpy(&bits, &shifted, sizeof bits);
    const auto k = static_cast<std::int32_t>(bits);
    double scale = kExpFractions[k & 31];
    std::int64_t scaleBits = 0;
    std::memcpy(&scaleBits, &scale, sizeof scaleBits);
    scaleBits += static_cast<std::int64_t>(k >> 5) << 52;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    return scale * p;
}

/** Linear gain of a gain reduction in dB (positive reduces): 10^(-grDb/20). */
inline float gainFromReductionDb(float grDb) noexcept
{
    // Beyond +-100 the float gain is already 0 or infinite; a NaN passes the bounds unchanged.
    const float exponent = -kDbToExponent * grDb;
    return static_cast<float>(expAccurate(exponent > 100.0f ? 100.0f : (exponent < -110.0f ? -110.0f : exponent)));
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
    // tanh is 1 in float long before |x| = 20; a NaN passes the bound unchanged.
    const double bounded = magnitude > 20.0 ? 20.0 : magnitude;
    const double t = 1.0 - 2.0 / (expAccurate(2.0 * bounded) + 1.0);
    return static_cast<float>(std::copysign(t, v));
}

/** For the 16 slices of [0.6992, 1.3984) that the top mantissa bits pick: a float c^-1 near the
    slice's middle (1 for the slice holding 1, so that ln 1 is exactly 0) and -ln(c^-1). */
struct LogSlice
{
    double inverse;
    double logCentre;
};
inline constexpr LogSlice kLogSlices[16] = {
    {0x1.661ec60000000p+0, -0x1.57bf73648d1f4p-2},
    {0x1.571ed40000000p+0, -0x1.2bef087dc9353p-2},
    {0x1.49539e0000000p+0, -0x1.01eae4aa6c690p-2},
    {0x1.3c995a0000000p+0, -0x1.b31d83a5bce39p-3},
    {0x1.30d1900000000p+0, -0x1.6574eb68c133ap-3},
    {0x1.25e2280000000p+0, -0x1.1aa2bea23f6fcp-3},
    {0x1.1bb4a40000000p+0, -0x1.a4e763cb1bc38p-4},
    {0x1.12358e0000000p+0, -0x1.1973b6346554fp-4},
    {0x1.0953f40000000p+0, -0x1.252f4078d1811p-5},
    {0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.e573ac0000000p-1, 0x1.b42de091971d5p-5},
    {0x1.ca4b300000000p-1, 0x1.c5e54bf5bc748p-4},
    {0x1.b203640000000p-1, 0x1.526e5e5a1b438p-3},
    {0x1.9c2d140000000p-1, 0x1.bc286be2d8cecp-3},
    {0x1.886e600000000p-1, 0x1.1058bd1ae4ae2p-2},
    {0x1.767dce0000000p-1, 0x1.404309206a7e5p-2}};

/** ln(x) of a float, rounded to float: the library's logf but for the rarest of ties, inline. A
    positive normal x is 2^k z with z in [0.6992, 1.3984); with the slice of z, ln x = k ln2 +
    ln(c) + ln(1 + r), r = z/c - 1 formed exactly, |r| < 0.03, ln(1 + r) a degree-8 Taylor
    polynomial (error below 1e-13 of the result). Zero, negative, subnormal, infinite and NaN
    inputs go to the library. */
inline float logAccurate(float x) noexcept
{
    constexpr std::uint32_t kSliceOrigin = 0x3f330000; // 0.69921875
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    if (bits - 0x00800000u >= 0x7f800000u - 0x00800000u)
        return std::log(x);

    const std::uint32_t offset = bits - kSliceOrigin;
    const LogSlice& slice = kLogSlices[(offset >> 19) & 15];
    const auto k = static_cast<double>(static_cast<std::int32_t>(offset) >> 23);
    const std::uint32_t zBits = bits - (offset & 0xff800000u);
    float z = 0.0f;
    std::memcpy(&z, &zBits, sizeof z);

    const double r = static_cast<double>(z) * slice.inverse - 1.0;
    const double series =
        r * (-0.5 + r * (1.0 / 3.0 + r * (-0.25 + r * (0.2 + r * (-1.0 / 6.0 + r * (1.0 / 7.0 - r * 0.125))))));
    return static_cast<float>(k * 0.69314718055994531 + slice.logCentre + (r + r * series));
}

/** 20 log10(w) for w > 0, as (20/ln 10) ln(w): ln is much cheaper than log10, and the result
    differs by float rounding only. */
inline float amplitudeToDb(float w) noexcept
{
    return 8.68588964f * logAccurate(w);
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
