/*
 * Derives the settings of each stage in a cascade from a first and a last stage, and provides the
 * comparison and type presets that go with them. interpolateStage turns the stage index into a
 * position from 0 to 1, then blends each group of fields by the law that suits it: linear,
 * geometric for times, or through slopes for ratios. The functions keep no state between calls.
 */
#include "Stage.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace vantor
{
bool operator==(const Stage& a, const Stage& b) noexcept
{
    // The casts select Character's own comparison; without them this operator would call itself. A
    // field added to Stage must be added here too.
    return static_cast<const Character&>(a) == static_cast<const Character&>(b) &&
           a.threshold == b.threshold && a.ratio == b.ratio && a.attack == b.attack &&
           a.release == b.release && a.knee == b.knee && a.drive == b.drive && a.mix == b.mix &&
           a.link == b.link && a.focus == b.focus && a.look == b.look &&
           a.bandIndependence == b.bandIndependence && a.phaseRotation == b.phaseRotation &&
           a.stageShare == b.stageShare && a.upwardBudgetScale == b.upwardBudgetScale &&
           a.fullRatio == b.fullRatio;
}

void applyStageType(Stage& s, int typeIndex) noexcept
{
    const int type = std::clamp(typeIndex, 0, kTypeCount - 1);
    // Assigning through the base reference replaces the Character fields only, so threshold,
    // ratio, times and the other user settings survive a change of type.
    static_cast<Character&>(s) = kTypes[static_cast<std::size_t>(type)];
    // Both settings are written for every type, so leaving Smash or Punchy clears its value.
    s.bandIndependence = type == static_cast<int>(StageType::smash) ? 1.0f : 0.0f;
    s.phaseRotation = type == static_cast<int>(StageType::punchy) ? 0.75f : 0.0f;
}

float stagePosition(int index, int stageCount) noexcept
{
    if (stageCount < 2)
        return 0.0f;
    const int last = stageCount - 1;
    // Index 2 of 4 stages gives 2 / 3.
    return static_cast<float>(std::min(std::max(index, 0), last)) / static_cast<float>(last);
}

float interpolateGeometric(float s, float e, float t) noexcept
{
    if (t == 0.0f)
        return s;
    if (t == 1.0f)
        return e;
    // Written as a negated test so that NaN also takes the linear path.
    if (!(s > 0.0f && e > 0.0f))
        return interpolateLinear(s, e, t);
    const float logStart = std::log(s);
    // Equal steps of t multiply the time by equal factors: halfway from 1 ms to 100 ms is 10 ms,
    // where linear would give 50.5 ms.
    return std::exp(logStart + (std::log(e) - logStart) * t);
}

float interpolateFullRatio(float startRatio, float endRatio, float t) noexcept
{
    if (t == 0.0f)
        return startRatio;
    if (t == 1.0f)
        return endRatio;
    const float startSlope = 1.0f - 1.0f / startRatio;
    const float endSlope = 1.0f - 1.0f / endRatio;
    // Halfway between 2:1 and 4:1 the slopes 0.5 and 0.75 average 0.625, giving 1 / 0.375 = 2.67.
    // Ratios of at least 1 keep the slope from going negative.
    return 1.0f / (1.0f - (startSlope + (endSlope - startSlope) * t));
}

namespace
{
void interpolateCharacter(Character& out, const Character& s, const Character& e, float t) noexcept
{
    // Fields are visited in declaration order through member pointers so that none is missed.
    static constexpr float Character::*fields[] = {
        &Character::peakWeight,        &Character::releaseGrSlowdown,
        &Character::kneeShape,         &Character::ratioProgression,
        &Character::holdBlend,         &Character::fastBlend,
        &Character::smoothingBlend,    &Character::upwardAmount,
        &Character::innerDrive,        &Character::innerOddMix,
        &Character::innerGrDriveBoost, &Character::outputDrive,
        &Character::outputOddMix,      &Character::outputBassDriveBoost,
        &Character::midEmphasis,       &Character::highEmphasis,
        &Character::detectorTilt,      &Character::feedback,
        &Character::releaseAdaptivity, &Character::grSoftLimit};
    // This compares the number of entries only, so a field listed twice in place of another would
    // still pass.
    static_assert(sizeof(fields) / sizeof(fields[0]) * sizeof(float) == sizeof(Character),
                  "every Character field must be interpolated");
    for (auto field : fields)
        out.*field = interpolateLinear(s.*field, e.*field, t);
}
} // namespace

Stage interpolateStage(const Stage& start, const Stage& end, int index, int stageCount, float lookMs,
                       float upwardBudgetScale) noexcept
{
    assert(stageCount >= 1 && stageCount <= 6);
    const float t = stagePosition(index, stageCount);

    Stage out;
    interpolateCharacter(out, start, end, t);
    out.threshold = interpolateLinear(start.threshold, end.threshold, t);
    out.knee = interpolateLinear(start.knee, end.knee, t);
    out.drive = interpolateLinear(start.drive, end.drive, t);
    out.mix = interpolateLinear(start.mix, end.mix, t);
    out.link = interpolateLinear(start.link, end.link, t);
    out.focus = interpolateLinear(start.focus, end.focus, t);
    out.bandIndependence = interpolateLinear(start.bandIndependence, end.bandIndependence, t);
    out.phaseRotation = interpolateLinear(start.phaseRotation, end.phaseRotation, t);
    out.attack = interpolateGeometric(start.attack, end.attack, t);
    out.release = interpolateGeometric(start.release, end.release, t);

    // Splitting the ratio with the 2/N power keeps the whole cascade near two full stages.
    out.fullRatio = interpolateFullRatio(start.ratio, end.ratio, t);
    // The floor applies to the working ratio; fullRatio keeps the interpolated value.
    out.ratio = std::max(out.fullRatio, 1.0f);
    // With four stages at 4:1, each gets 4^(2/4) = 2, and together 2^4 = 16, the same as two full
    // 4:1 stages. One or two stages keep the whole ratio.
    if (stageCount > 2 && out.ratio > 1.0f)
        out.ratio = std::pow(out.ratio, 2.0f / static_cast<float>(stageCount));

    out.stageShare = stageCount < 2 ? 1.0f : 1.0f / static_cast<float>(stageCount);
    out.upwardBudgetScale = upwardBudgetScale;
    out.look = lookMs;
    return out;
}
} // namespace vantor
