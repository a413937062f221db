/*
 * Computes preview curves by turning the two bookends into full stages, interpolating every stage
 * between them and evaluating its gain over a fixed input grid. Each curve takes the grid level
 * directly as input, not the output of the stage before it.
 */
#include "CompressionCurve.h"

#include "AutoGain.h"
#include "Stage.h"

#include <algorithm>
#include <cmath>

namespace vantor
{
namespace
{
Stage bookendStage(const CurveInputs::Bookend& bookend)
{
    Stage stage;
    // The type is applied first so that the explicit threshold, ratio and knee win over anything
    // it sets.
    applyStageType(stage, std::clamp(static_cast<int>(bookend.type), 0, 6));
    stage.threshold = bookend.threshold;
    stage.ratio = std::max(bookend.ratio, 1.0001f);
    stage.knee = bookend.knee;
    return stage;
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

/** Quadratic soft corner of width w around 0: 0 below -w/2, v above w/2. */
float softCorner(float v, float w)
{
    // With w = 0 one of these two tests holds for any number, so the division by w below is not
    // reached. The parabola meets both sides: 0 at -w/2 and w/2 at w/2.
    if (v <= -0.5f * w)
        return 0.0f;
    if (v >= 0.5f * w)
        return v;
    const float u = v + 0.5f * w;
    return u * u / (2.0f * w);
}

/** One stage's settings at its place in the cascade. */
struct CurveStage
{
    float threshold, knee, kneeShape, ratioProgression, upwardAmount, softLimit;
    float slope;       ///< downward slope of the stage's own ratio
    float upwardSlope; ///< upward slope of the full interpolated ratio
};

CurveStage stageAt(const Stage& start, const Stage& end, int index, int count)
{
    const float t = count < 2 ? 0.0f : static_cast<float>(index) / static_cast<float>(count - 1);
    CurveStage s{};
    s.threshold = lerp(start.threshold, end.threshold, t);
    s.knee = std::max(lerp(start.knee, end.knee, t), 0.01f);
    s.kneeShape = lerp(start.kneeShape, end.kneeShape, t);
    s.ratioProgression = lerp(start.ratioProgression, end.ratioProgression, t);
    s.upwardAmount = lerp(start.upwardAmount, end.upwardAmount, t);
    s.softLimit = lerp(start.grSoftLimit, end.grSoftLimit, t);

    // Interpolates the slope, not the ratio: halfway between 2:1 and 4:1 the slope is 0.625, which
    // is about 2.67:1 rather than 3:1.
    const float y = lerp(1.0f - 1.0f / start.ratio, 1.0f - 1.0f / end.ratio, t);
    const float fullRatio = 1.0f / (1.0f - y);
    float ratio = std::max(fullRatio, 1.0f);
    // Longer cascades share the downward ratio out: 4:1 over 4 stages becomes 4^0.5 = 2:1 each.
    // upwardSlope keeps the full ratio.
    if (count >= 3 && ratio > 1.0f)
        ratio = std::pow(ratio, 2.0f / static_cast<float>(count));
    s.slope = std::clamp(1.0f - 1.0f / std::max(ratio, 1.0001f), 0.0f, 1.0f);
    s.upwardSlope = 1.0f - 1.0f / std::max(fullRatio, 1.0f);
    return s;
}

float downwardReduction(const CurveStage& s, float x)
{
    const float over = x - s.threshold;
    const float k = s.knee;
    if (2.0f * over <= -k)
        return 0.0f;
    // Progression steepens the slope with level: slope 0.5 and progression 1 at 20 dB over give
    // 0.75, so 15 dB of reduction above the knee.
    const float e = std::clamp(s.slope + 0.5f * s.ratioProgression * std::clamp(over, 0.0f, 40.0f) / 40.0f, 0.0f, 1.0f);
    if (2.0f * over >= k)
        return e * over;
    // u runs from 0 to 1 across the knee. v is 0 at both ends, so kneeShape bends only the middle
    // and the curve still joins its neighbours; 0.5 is neutral.
    const float u = (over + 0.5f * k) / k;
    const float v = u * (1.0f - u);
    return e * k * (0.5f * u * u + v * v * 0.8f * (s.kneeShape - 0.5f));
}

float upwardGain(const CurveStage& s, float x)
{
    if (s.upwardAmount <= 0.0f || s.threshold - x <= 0.0f)
        return 0.0f;
    // Upward gain sets in around 12 dB below the threshold, and the second corner levels it off at
    // 13 dB before upwardAmount scales it.
    const float a = softCorner(s.threshold - x - 12.0f, s.knee);
    const float b = s.upwardSlope * a;
    return s.upwardAmount * (b - softCorner(b - 13.0f, s.knee * s.upwardSlope));
}

float outputLevel(const CurveStage& s, float budgetScale, float x)
{
    // Positive gain means reduction here. The ceiling applies only to a net reduction: softLimit
    // 0.5 gives 33 dB, approached smoothly through tanh.
    float gain = downwardReduction(s, x) - budgetScale * upwardGain(s, x);
    if (s.softLimit > 0.0f && gain > 0.0f)
    {
        const float ceiling = 60.0f - 54.0f * std::clamp(s.softLimit, 0.0f, 1.0f);
        gain = ceiling * std::tanh(gain / ceiling);
    }
    return std::clamp(x - gain, kCurveMinDb, kCurveMaxDb);
}
} // namespace

std::vector<CurveLine> computeCompressionCurves(const CurveInputs& inputs)
{
    const auto start = bookendStage(inputs.start);
    const auto end = bookendStage(inputs.end);
    const int count = std::clamp(static_cast<int>(inputs.stageCount), 1, 6);
    const float budgetScale = stageUpwardBudgetScale(start, end, count);

    std::vector<CurveLine> curves(static_cast<size_t>(count));
    for (int j = 0; j < count; ++j)
    {
        const auto stage = stageAt(start, end, j, count);
        auto& line = curves[static_cast<size_t>(j)];
        for (int k = 0; k < kCurvePoints; ++k)
            line[static_cast<size_t>(k)] = outputLevel(stage, budgetScale, kCurveMinDb + 0.25f * static_cast<float>(k));
    }
    return curves;
}
} // namespace vantor
