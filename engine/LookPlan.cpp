/*
 * Turns two look times into whole-sample delays per stage: the clamped ends are interpolated
 * across the stages, then the sign of each result selects which of the two delays it fills.
 */
#include "LookPlan.h"

#include <algorithm>
#include <cmath>

namespace vantor
{
namespace
{
float lookOfStage(float s, float e, int stage, int n)
{
    // A lone stage takes the start look and ignores the end; n - 1 would be a zero divisor below.
    if (n == 1)
        return s;

    const float f = std::min(static_cast<float>(stage) / static_cast<float>(n - 1), 1.0f);
    // From -4 to 2 over four stages, the looks are about -4, -1.33, 0.67 and 2.
    const bool oppositeSigns = (s < 0.0f && e > 0.0f) || (s > 0.0f && e < 0.0f);
    if (!oppositeSigns)
        return s + (e - s) * f;

    // Through zero at the middle, so no stage is both ahead and behind.
    if (f < 0.5f)
        return s * (1.0f - 2.0f * f);
    if (f > 0.5f)
        return e * (2.0f * f - 1.0f);
    return 0.0f;
}
} // namespace

LookPlan makeLookPlan(float startLook, float endLook, int stageCount, double sampleRate)
{
    LookPlan plan;
    const float s = std::clamp(startLook, -5.0f, 5.0f);
    const float e = std::clamp(endLook, -5.0f, 5.0f);
    plan.startLookMs = s;
    plan.endLookMs = e;
    plan.effectiveStartMs = std::max(s, -5.0f);
    plan.effectiveEndMs = std::max(e, -5.0f);
    plan.maxLookMs = 5.0f;

    const int n = std::clamp(stageCount, 1, LookPlan::kMaxStages);
    // A negative rate counts as 0, which makes every delay 0.
    const double samplesPerMs = std::max(sampleRate, 0.0) * 0.001;

    float total = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        auto& stage = plan.stages[static_cast<size_t>(i)];
        stage.lookMs = lookOfStage(s, e, i, n);
        // std::round rounds halves away from zero.
        stage.aheadSamples = static_cast<float>(std::round(std::max(-stage.lookMs, 0.0f) * samplesPerMs));
        stage.behindSamples = static_cast<float>(std::round(std::max(stage.lookMs, 0.0f) * samplesPerMs));
        // Adding the already rounded delays keeps the total a whole number of samples.
        total += stage.aheadSamples;
    }
    plan.totalAheadSamples = total;
    return plan;
}
} // namespace vantor
