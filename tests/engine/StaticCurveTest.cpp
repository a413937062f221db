#include "StaticCurve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor
{
namespace
{
Stage curveStage(int type, float threshold, float ratio, float knee)
{
    Stage s;
    applyStageType(s, type);
    s.threshold = threshold;
    s.ratio = ratio;
    s.knee = knee;
    return s;
}

TEST(StaticCurve, KneeJoinsBothSidesWithoutAStep)
{
    // Every type's knee shape and progression, at several ratios and knees.
    for (int type = 0; type < kTypeCount; ++type)
        for (float ratio : {1.5f, 4.0f, 20.0f})
            for (float knee : {0.5f, 6.0f, 24.0f})
            {
                Stage s = curveStage(type, -20.0f, ratio, knee);
                s.upwardAmount = 0.0f; // the downward knee alone
                const float half = 0.5f * knee;
                const float slope = 1.0f - 1.0f / ratio;
                const float slopeAtTop = std::min(slope + 0.5f * s.ratioProgression * half / 40.0f, 1.0f);
                EXPECT_EQ(staticCurveGrDb(s, -20.0f - half), 0.0f) << type;
                EXPECT_NEAR(staticCurveGrDb(s, -20.0f + half), knee * slopeAtTop / 2.0f, 1e-5f) << type;
                // Just inside and just outside each edge agree.
                const float eps = 1e-3f;
                EXPECT_NEAR(staticCurveGrDb(s, -20.0f - half + eps), 0.0f, 1e-4f) << type;
                EXPECT_NEAR(staticCurveGrDb(s, -20.0f + half - eps), staticCurveGrDb(s, -20.0f + half + eps),
                            3e-3f)
                    << type << " ratio " << ratio << " knee " << knee;
            }
}

TEST(StaticCurve, KneeShapeBendsTheQuadraticKnee)
{
    // At the knee's centre h = 0.5, q = 0.25: the plain knee gives K sigma / 8; Pure's shape 0
    // subtracts 0.4 K sigma q^2 = K sigma / 40.
    Stage pure = curveStage(0, -20.0f, 4.0f, 8.0f);
    EXPECT_NEAR(staticCurveGrDb(pure, -20.0f), 8.0f * 0.75f * (0.125f - 0.025f), 1e-6f);
    pure.kneeShape = 0.5f;
    EXPECT_NEAR(staticCurveGrDb(pure, -20.0f), 8.0f * 0.75f * 0.125f, 1e-6f);
    // Quarter of the way in: h = 0.25, 0.5 h^2 = 1/32.
    EXPECT_NEAR(staticCurveGrDb(pure, -22.0f), 8.0f * 0.75f / 32.0f, 1e-6f);
}

TEST(StaticCurve, RatioBelowOneCountsAsOnePointZeroZeroZeroOne)
{
    const float expected = 20.0f * (1.0f - 1.0f / 1.0001f);
    for (float ratio : {1.0001f, 1.0f, 0.5f, -3.0f})
    {
        const float gr = staticCurveGrDb(curveStage(0, -20.0f, ratio, 6.0f), 0.0f);
        EXPECT_NEAR(gr, expected, 1e-6f) << ratio;
        EXPECT_GT(gr, 0.0f) << ratio;
    }
}

TEST(StaticCurve, ProgressiveRatioSteepensWithOvershoot)
{
    // Thick: the slope grows by up to 0.5 * 0.9905 at 40 dB over, and never beyond 1.
    const Stage thick = curveStage(4, -40.0f, 2.0f, 1.0f);
    EXPECT_NEAR(staticCurveGrDb(thick, -20.0f), 20.0f * (0.5f + 0.5f * 0.9905f * 0.5f), 1e-4f);
    EXPECT_NEAR(staticCurveGrDb(thick, 10.0f), 50.0f * (0.5f + 0.5f * 0.9905f), 1e-4f);
    const Stage steep = curveStage(4, -40.0f, 4.0f, 1.0f);
    EXPECT_NEAR(staticCurveGrDb(steep, 10.0f), 50.0f, 1e-4f);
}

TEST(StaticCurve, UpwardGainBelowThreshold)
{
    Stage s = curveStage(0, -20.0f, 4.0f, 6.0f);
    s.upwardAmount = 0.9f;
    // 30 dB below: d = 18, raw = 13.5, K' = 4.5, cap = 2.75^2/9, up = 0.9 (13.5 - cap) = 11.39.
    const float expectedUp = 0.9f * (13.5f - 2.75f * 2.75f / 9.0f);
    EXPECT_NEAR(staticCurveGrDb(s, -50.0f), -expectedUp, 1e-4f);
    EXPECT_NEAR(expectedUp, 11.4f, 0.02f);

    s.upwardBudgetScale = 1.0f / 3.0f;
    EXPECT_NEAR(staticCurveGrDb(s, -50.0f), -expectedUp / 3.0f, 1e-4f);

    // Nothing until 12 dB below threshold (minus half the knee), and capped near 13 dB far down.
    s.upwardBudgetScale = 1.0f;
    EXPECT_EQ(staticCurveGrDb(s, -20.0f - 12.0f + 3.0f), 0.0f);
    EXPECT_NEAR(staticCurveGrDb(s, -150.0f), -0.9f * 13.0f, 1e-3f);

    // fullRatio, when set, replaces the split stage ratio.
    s.ratio = 1.2f;
    s.fullRatio = 4.0f;
    EXPECT_NEAR(staticCurveGrDb(s, -50.0f), -expectedUp, 1e-4f);
}

TEST(StaticCurve, FeedbackWeightOfThickAtRatioFour)
{
    // e = 0.9465, k about 0.4, base 0.25: w about 0.51.
    Stage s = curveStage(4, -20.0f, 4.0f, 6.0f);
    EXPECT_NEAR(feedbackWeight(s), 0.8893 * std::pow(0.25, 1.0 - 0.6 * 0.9465 * 0.9465 * (3 - 2 * 0.9465)),
                1e-4);
    EXPECT_NEAR(feedbackWeight(s), 0.51f, 0.01f);
    s.feedback = 0.5f; // below 0.7 the weight is feedback times base
    EXPECT_NEAR(feedbackWeight(s), 0.5f * 0.25f, 1e-6f);
}

TEST(StaticCurve, SoftCeilingAndCalibration)
{
    // Thick's ceiling is 60 - 54 * 0.4532 = 35.53 dB.
    EXPECT_NEAR(softCeilingDb(1000.0f, 0.4532f), 35.5272f, 1e-3f);
    EXPECT_NEAR(softCeilingDb(1.0f, 0.4532f), 1.0f, 1e-3f);
    EXPECT_EQ(softCeilingDb(50.0f, 0.0f), 50.0f);
    EXPECT_EQ(softCeilingDb(-5.0f, 0.5f), -5.0f);

    EXPECT_NEAR(detectorCalibrationDb(1.0f, 1.0f), 3.0103f, 1e-4f);
    EXPECT_NEAR(detectorCalibrationDb(0.0f, 1.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(20.0f * std::log10(detectorTiltGain(0.6977f)), 4.745f, 1e-3f);
    EXPECT_EQ(detectorTiltGain(0.5f), 1.0f);
}
} // namespace
} // namespace vantor
