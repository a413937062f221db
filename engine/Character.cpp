/*
 * Decides whether two tunings match, field by field; the inline operator!= negates this result, so
 * both answers rest on the one list here.
 */
#include "Character.h"

namespace vantor
{
bool operator==(const Character& a, const Character& b) noexcept
{
    // The list is written by hand: a field added to Character but not here would let two
    // characters differing only in it compare equal. Zero and negative zero count as equal.
    return a.peakWeight == b.peakWeight && a.releaseGrSlowdown == b.releaseGrSlowdown &&
           a.kneeShape == b.kneeShape && a.ratioProgression == b.ratioProgression &&
           a.holdBlend == b.holdBlend && a.fastBlend == b.fastBlend && a.smoothingBlend == b.smoothingBlend &&
           a.upwardAmount == b.upwardAmount && a.innerDrive == b.innerDrive &&
           a.innerOddMix == b.innerOddMix && a.innerGrDriveBoost == b.innerGrDriveBoost &&
           a.outputDrive == b.outputDrive && a.outputOddMix == b.outputOddMix &&
           a.outputBassDriveBoost == b.outputBassDriveBoost && a.midEmphasis == b.midEmphasis &&
           a.highEmphasis == b.highEmphasis && a.detectorTilt == b.detectorTilt && a.feedback == b.feedback &&
           a.releaseAdaptivity == b.releaseAdaptivity && a.grSoftLimit == b.grSoftLimit;
}
} // namespace vantor
