#pragma once

#include "LaneMath.h"

namespace vantor::lanes
{
#define VANTOR_LANE_INLINE [[gnu::always_inline]] inline
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

/** Compressor::follow's followers lane by lane, to the bit, up to the gain reduction before the
    ceiling: the main, hold, fast and smooth followers step toward target (each branch worked
    out and the scalar form's choice taken) and the blend of them is returned. k holds the
    compressor's steps and blends as vectors (one value for every lane, or one per lane):
    releaseGrSlowdown, adaptiveReleaseScale, releaseStep, holdReleaseStep, holdReleaseLimit,
    attackStep, fastAttackStep, fastBlend, holdBlend, smoothAttackStep, smoothReleaseStep and
    smoothingBlend. */
template <typename V, typename Steps>
VANTOR_LANE_INLINE V followToward(const Steps& k, V target, V& mainGr, V& holdGr, V& fastGr, V& smoothGr,
                                  V averageDownward) noexcept
{
    const V zero{};
    const V one = splat<V>(1.0f);
    const Mask<V> attack = target > mainGr;
    // Release slows with the stage's own reduction and with its long-term average; a slowdown of
    // exactly 1 divides exactly, as the scalar step does not divide at all.
    const V perTwelveDb = splat<V>(1.0f / 12.0f);
    const V slowdown = 1.0f + k.releaseGrSlowdown * clamp(mainGr * perTwelveDb, zero, one) +
                       k.adaptiveReleaseScale * clamp(averageDownward * perTwelveDb, zero, one);
    const V releaseStep = k.releaseStep / slowdown;
    const V holdStep = k.holdReleaseStep / min(k.holdReleaseLimit, slowdown);

    mainGr = mainGr + (target - mainGr) * select(attack, k.attackStep, releaseStep);
    holdGr = select(attack, holdGr, holdGr + (mainGr - holdGr) * holdStep);
    fastGr = fastGr + (target - fastGr) * select(attack, k.fastAttackStep, releaseStep);

    const V blended = mainGr + (fastGr - mainGr) * k.fastBlend;
    const V held = blended + (max(blended, holdGr) - blended) * k.holdBlend;
    smoothGr =
        smoothGr + (held - smoothGr) * select(target > mainGr, k.smoothAttackStep, k.smoothReleaseStep);
    return held + (smoothGr - held) * k.smoothingBlend;
}

#pragma GCC diagnostic pop
#undef VANTOR_LANE_INLINE
} // namespace vantor::lanes
