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
    attackStep, fastAttackStep, fastBlend, fastKeep, holdBlend, holdKeep, smoothAttackStep,
    smoothReleaseStep and the output's weights heldWeightOn... and smoothWeightOn... (Compressor's
    fields of those names), and anyShapedRelease (whether any lane's Compressor::shapedRelease). Each follower
   steps as x s + y (1 - s): fewer operations in a row than y + (x - y) s, which matters on a chain that
   feedback closes every frame. */
template <typename V, typename Steps>
VANTOR_LANE_INLINE V followToward(const Steps& k, V target, V& mainGr, V& holdGr, V& fastGr, V& smoothGr,
                                  V averageDownward) noexcept
{
    const V zero{};
    const V one = splat<V>(1.0f);
    const Mask<V> attack = target > mainGr;
    // Release slows with the stage's own reduction and with its long-term average; a slowdown of
    // exactly 1 divides exactly, as the scalar step does not divide at all. Where no lane shapes
    // its release, the slowdown is 1 throughout: the steps are the plain ones, and the chain from
    // one frame to the next no longer runs through the average and a division.
    V releaseStep = k.releaseStep;
    V holdStep = k.holdReleaseStep;
    if (k.anyShapedRelease)
    {
        const V perTwelveDb = splat<V>(1.0f / 12.0f);
        const V slowdown = 1.0f + k.releaseGrSlowdown * clamp(mainGr * perTwelveDb, zero, one) +
                           k.adaptiveReleaseScale * clamp(averageDownward * perTwelveDb, zero, one);
        releaseStep = k.releaseStep / slowdown;
        holdStep = k.holdReleaseStep / min(k.holdReleaseLimit, slowdown);
    }

    const V mainStep = select(attack, k.attackStep, releaseStep);
    mainGr = target * mainStep + mainGr * (1.0f - mainStep);
    holdGr = select(attack, holdGr, mainGr * holdStep + holdGr * (1.0f - holdStep));
    const V fastStep = select(attack, k.fastAttackStep, releaseStep);
    fastGr = target * fastStep + fastGr * (1.0f - fastStep);
    const V blended = mainGr * k.fastKeep + fastGr * k.fastBlend;
    const V held = blended * k.holdKeep + max(blended, holdGr) * k.holdBlend;
    // The output blends held toward the smooth follower after its step; written out, that is a
    // weighted sum of held and the follower before it, so that only two operations follow held.
    const Mask<V> rising = target > mainGr;
    const V gr = held * select(rising, k.heldWeightOnAttack, k.heldWeightOnRelease) +
                 smoothGr * select(rising, k.smoothWeightOnAttack, k.smoothWeightOnRelease);
    const V smoothStep = select(rising, k.smoothAttackStep, k.smoothReleaseStep);
    smoothGr = held * smoothStep + smoothGr * (1.0f - smoothStep);
    return gr;
}
#pragma GCC diagnostic pop
#undef VANTOR_LANE_INLINE
} // namespace vantor::lanes
