#include "Character.h"

#include <algorithm>

namespace vantor
{
namespace
{
Character makeCharacter(std::array<float, 20> v)
{
    return Character{v[0],  v[1],  v[2],  v[3],  v[4],  v[5],  v[6],  v[7],  v[8],  v[9],
                     v[10], v[11], v[12], v[13], v[14], v[15], v[16], v[17], v[18], v[19]};
}
} // namespace

bool operator==(const Character& a, const Character& b) noexcept
{
    return a.peakWeight == b.peakWeight && a.releaseGrSlowdown == b.releaseGrSlowdown
           && a.kneeShape == b.kneeShape && a.ratioProgression == b.ratioProgression
           && a.holdBlend == b.holdBlend && a.fastBlend == b.fastBlend
           && a.smoothingBlend == b.smoothingBlend && a.upwardAmount == b.upwardAmount
           && a.innerDrive == b.innerDrive && a.innerOddMix == b.innerOddMix
           && a.innerGrDriveBoost == b.innerGrDriveBoost && a.outputDrive == b.outputDrive
           && a.outputOddMix == b.outputOddMix && a.outputBassDriveBoost == b.outputBassDriveBoost
           && a.midEmphasis == b.midEmphasis && a.highEmphasis == b.highEmphasis
           && a.detectorTilt == b.detectorTilt && a.feedback == b.feedback
           && a.releaseAdaptivity == b.releaseAdaptivity && a.grSoftLimit == b.grSoftLimit;
}

// Rows in field order: peakWeight, releaseGrSlowdown, kneeShape, ratioProgression, holdBlend,
// fastBlend, smoothingBlend, upwardAmount, innerDrive, innerOddMix, innerGrDriveBoost,
// outputDrive, outputOddMix, outputBassDriveBoost, midEmphasis, highEmphasis, detectorTilt,
// feedback, releaseAdaptivity, grSoftLimit.
const std::array<Character, kTypeCount> kTypes = {
    // Pure: a clean peak compressor.
    makeCharacter({1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                   0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f}),
    // Snappy
    makeCharacter({0.95f, 0.35f, 0.28f, 0.25f, 0.25f, 0.15f, 0.05f, 0.0f, 0.06f, 0.75f, 0.6f, 0.11f,
                   0.55f, 0.4f, 0.525f, 0.575f, 0.4774f, 0.55f, 0.4f, 0.1f}),
    // Smooth
    makeCharacter({0.82f, 0.18f, 0.3f, 0.15f, 0.5f, 0.0f, 0.02f, 0.0f, 0.3f, 0.9f, 0.9f, 0.06f, 0.3f,
                   0.2f, 0.4625f, 0.7475f, 0.5f, 0.55f, 0.4f, 0.2f}),
    // Glue
    makeCharacter({0.8816f, 0.1087f, 0.388f, 0.1711f, 0.2f, 0.000301f, 0.01026f, 0.0f, 0.07f, 0.45f,
                   1.0f, 0.03f, 0.3f, 0.5f, 0.5f, 0.5f, 0.6977f, 0.01954f, 0.07487f, 0.0f}),
    // Thick: mostly RMS, strong feedback, progressive ratio, 35.5 dB ceiling.
    makeCharacter({0.1538f, 1.0f, 0.9965f, 0.9905f, 0.003468f, 0.3238f, 0.06434f, 0.0f, 0.28f, 0.85f,
                   0.9f, 0.12f, 0.25f, 0.7f, 0.55f, 0.5f, 0.5f, 0.8893f, 0.002216f, 0.4532f}),
    // Punchy
    makeCharacter({0.9f, 0.1f, 0.62f, 0.0f, 0.15f, 0.25f, 0.08f, 0.0f, 0.04f, 0.35f, 0.75f, 0.05f,
                   0.35f, 0.25f, 0.5f, 0.5f, 0.5f, 0.05f, 0.05f, 0.0f}),
    // Smash: the only type with upward compression.
    makeCharacter({0.8f, 0.0f, 0.3f, 0.0f, 0.1f, 0.0f, 0.1f, 0.9f, 0.25f, 0.15f, 1.0f, 0.35f, 0.9f,
                   0.0f, 0.5f, 0.725f, 0.5f, 0.0f, 0.0f, 0.0f}),
};

const Character& characterForTypeIndex(int typeIndex) noexcept
{
    return kTypes[static_cast<std::size_t>(std::clamp(typeIndex, 0, kTypeCount - 1))];
}
} // namespace vantor
