#pragma once

#include <array>
#include <cstddef>

namespace vantor
{
/** The tuning a stage type stands for: twenty single-precision values. A default Character is
    Pure. Every field is 0..1; kneeShape, midEmphasis, highEmphasis and detectorTilt are neutral
    at 0.5. */
struct Character
{
    /** Detector blend: 1 = peak of the detector signal, 0 = its 5 ms RMS. */
    float peakWeight = 1.0f;
    /** Release slowed in proportion to the stage's own gain reduction. */
    float releaseGrSlowdown = 0.0f;
    /** Extra curvature inside the knee; 0.5 is a plain quadratic knee. */
    float kneeShape = 0.0f;
    /** Slope growth with overshoot, up to +0.5 of this value at 40 dB over threshold. */
    float ratioProgression = 0.0f;
    /** Blend toward the slow hold follower. */
    float holdBlend = 0.0f;
    /** Blend toward the fast follower. */
    float fastBlend = 0.0f;
    /** Blend toward the final smoother, and the smoother's time. */
    float smoothingBlend = 0.0f;
    /** Upward compression below threshold; above 0.001 anywhere it makes the cascade three-band. */
    float upwardAmount = 0.0f;
    /** Amount of the saturation inside the compressor. */
    float innerDrive = 0.0f;
    /** Inner saturation shape: 0 = even order, 1 = odd order. */
    float innerOddMix = 0.0f;
    /** Inner saturation grows with gain reduction by this much at 12 dB. */
    float innerGrDriveBoost = 0.0f;
    /** Amount of the stage output saturation. */
    float outputDrive = 0.0f;
    /** Output saturation shape: 0 = even order, 1 = odd order. */
    float outputOddMix = 0.0f;
    /** Output saturation grows with the bass share of the signal. */
    float outputBassDriveBoost = 0.0f;
    /** Emphasis of the distortion product between 400 Hz and 4 kHz; 0.5 neutral. */
    float midEmphasis = 0.5f;
    /** Emphasis of the distortion product above 4 kHz; 0.5 neutral. */
    float highEmphasis = 0.5f;
    /** Detector tilt of (2 value - 1) * 12 dB above 900 Hz; 0.5 neutral. */
    float detectorTilt = 0.5f;
    /** How far the detector sees the compressed output rather than the input. */
    float feedback = 0.0f;
    /** Release slowed by the long-term average gain reduction. */
    float releaseAdaptivity = 0.0f;
    /** Soft ceiling of gain reduction at 60 - 54 value dB; 0 = no ceiling. */
    float grSoftLimit = 0.0f;
};

/** True when all twenty fields compare equal as floats (no tolerance; a NaN never equals). */
bool operator==(const Character& a, const Character& b) noexcept;
inline bool operator!=(const Character& a, const Character& b) noexcept
{
    return !(a == b);
}

/** The stage types, numbered as the type choice parameters number them. */
enum class StageType
{
    pure = 0,
    snappy = 1,
    smooth = 2,
    glue = 3,
    thick = 4,
    punchy = 5,
    smash = 6
};

inline constexpr int kTypeCount = 7;

// Rows in field order: peakWeight, releaseGrSlowdown, kneeShape, ratioProgression, holdBlend,
// fastBlend, smoothingBlend, upwardAmount, innerDrive, innerOddMix, innerGrDriveBoost,
// outputDrive, outputOddMix, outputBassDriveBoost, midEmphasis, highEmphasis, detectorTilt,
// feedback, releaseAdaptivity, grSoftLimit.
/** Type choice index (0..6) to character. */
// clang-format off
inline constexpr std::array<Character, kTypeCount> kTypes = {{
    // Pure: a clean peak compressor.
    Character{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
              0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f},
    // Snappy
    Character{0.95f, 0.35f, 0.28f, 0.25f, 0.25f, 0.15f, 0.05f, 0.0f, 0.06f, 0.75f, 0.6f, 0.11f,
              0.55f, 0.4f, 0.525f, 0.575f, 0.4774f, 0.55f, 0.4f, 0.1f},
    // Smooth
    Character{0.82f, 0.18f, 0.3f, 0.15f, 0.5f, 0.0f, 0.02f, 0.0f, 0.3f, 0.9f, 0.9f, 0.06f, 0.3f,
              0.2f, 0.4625f, 0.7475f, 0.5f, 0.55f, 0.4f, 0.2f},
    // Glue
    Character{0.8816f, 0.1087f, 0.388f, 0.1711f, 0.2f, 0.000301f, 0.01026f, 0.0f, 0.07f, 0.45f,
              1.0f, 0.03f, 0.3f, 0.5f, 0.5f, 0.5f, 0.6977f, 0.01954f, 0.07487f, 0.0f},
    // Thick: mostly RMS, strong feedback, progressive ratio, 35.5 dB ceiling.
    Character{0.1538f, 1.0f, 0.9965f, 0.9905f, 0.003468f, 0.3238f, 0.06434f, 0.0f, 0.28f, 0.85f,
              0.9f, 0.12f, 0.25f, 0.7f, 0.55f, 0.5f, 0.5f, 0.8893f, 0.002216f, 0.4532f},
    // Punchy
    Character{0.9f, 0.1f, 0.62f, 0.0f, 0.15f, 0.25f, 0.08f, 0.0f, 0.04f, 0.35f, 0.75f, 0.05f,
              0.35f, 0.25f, 0.5f, 0.5f, 0.5f, 0.05f, 0.05f, 0.0f},
    // Smash: the only type with upward compression.
    Character{0.8f, 0.0f, 0.3f, 0.0f, 0.1f, 0.0f, 0.1f, 0.9f, 0.25f, 0.15f, 1.0f, 0.35f, 0.9f,
              0.0f, 0.5f, 0.725f, 0.5f, 0.0f, 0.0f, 0.0f},
}};
// clang-format on

/** The character of a type choice index; indices outside 0..6 are clamped into range. */
constexpr const Character& characterForTypeIndex(int typeIndex) noexcept
{
    return kTypes[static_cast<std::size_t>(
        typeIndex < 0 ? 0 : (typeIndex >= kTypeCount ? kTypeCount - 1 : typeIndex))];
}
} // namespace vantor
