/*
 * Checks the computed compression curves against hand-worked levels. Each result holds one line
 * per stage, sampled every 0.25 dB from -48 to 0 dB of input, and the tests look up single inputs
 * or walk whole lines.
 */
#include "CompressionCurve.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using vantor::CurveInputs;
using vantor::computeCompressionCurves;

float levelAt(const vantor::CurveLine& line, float inputDb)
{
    // Four points per dB, starting at -48: -48 maps to index 0, -24 to 96 and 0 to 192. Inputs
    // between grid points are cut down to the lower one.
    return line[static_cast<size_t>((inputDb + 48.0f) * 4.0f)];
}

TEST(CompressionCurve, OnePureStageIsTheTextbookCurve)
{
    CurveInputs inputs;
    inputs.start = inputs.end = {0.0f, -24.0f, 4.0f, 0.0f};
    inputs.stageCount = 1.0f;
    const auto curves = computeCompressionCurves(inputs);
    ASSERT_EQ(curves.size(), 1u);
    // Steps of 0.25 are exact in float, so the loop hits 0 dB precisely.
    for (float x = -48.0f; x <= 0.0f; x += 0.25f)
    {
        const float expected = x <= -24.0f ? x : -24.0f + (x + 24.0f) / 4.0f;
        ASSERT_NEAR(levelAt(curves[0], x), expected, 1e-3f) << x;
    }
    // 24 dB over the threshold at 4:1 leaves 6 dB over: -24 + 6 = -18.
    EXPECT_NEAR(curves[0].back(), -18.0f, 1e-4f);
}

TEST(CompressionCurve, FourStagesOfRatioFourEachUseRatioTwo)
{
    CurveInputs inputs;
    inputs.start = inputs.end = {0.0f, -40.0f, 4.0f, 0.0f};
    inputs.stageCount = 4.0f;
    const auto curves = computeCompressionCurves(inputs);
    ASSERT_EQ(curves.size(), 4u);
    // All four lines must agree: 20 dB over the -40 threshold, halved, gives -30.
    for (const auto& line : curves)
        EXPECT_NEAR(levelAt(line, -20.0f), -30.0f, 1e-3f) << "20 dB over at 2:1 comes out 10 dB over";
}

TEST(CompressionCurve, SmashRaisesQuietLevelsAndThickCapsTheReduction)
{
    CurveInputs smash;
    smash.start = {0.0f, -20.0f, 4.0f, 6.0f};
    smash.end = {6.0f, -20.0f, 4.0f, 6.0f};
    smash.stageCount = 2.0f;
    const auto raised = computeCompressionCurves(smash);
    EXPECT_GT(levelAt(raised[1], -44.0f), -44.0f) << "more than 12 dB below the threshold is lifted";
    // The upper bound is 0.9 * 13 * 2 = 23.4 dB of lift, so the level must stay below -20.6.
    EXPECT_LT(levelAt(raised[1], -44.0f), -44.0f + 0.9f * 13.0f * 2.0f);
    EXPECT_FLOAT_EQ(levelAt(raised[1], -28.0f), -28.0f) << "within 12 dB of the threshold nothing is lifted";

    CurveInputs thick;
    // At 0 dB input, a -60 threshold and a ratio of 100 would take off 59.4 dB uncapped, far past
    // the 35.5 allowed below.
    thick.start = thick.end = {4.0f, -60.0f, 100.0f, 0.0f};
    thick.stageCount = 1.0f;
    const auto capped = computeCompressionCurves(thick);
    for (size_t k = 0; k < capped[0].size(); ++k)
        EXPECT_LE(-48.0f + 0.25f * static_cast<float>(k) - capped[0][k], 35.5f) << k;
}

TEST(CompressionCurve, DegenerateInputsStayFiniteAndInRange)
{
    for (const float count : {-3.0f, 1.0f, 6.0f, 40.0f})
    {
        CurveInputs inputs;
        inputs.start = {-5.0f, 10.0f, 0.0f, -4.0f};
        inputs.end = {99.0f, -100.0f, 1e9f, 0.0f};
        inputs.stageCount = count;
        const auto curves = computeCompressionCurves(inputs);
        // The stage count is limited to 1 to 6: -3 gives one line and 40 gives six.
        EXPECT_EQ(curves.size(), static_cast<size_t>(std::clamp(static_cast<int>(count), 1, 6)));
        for (const auto& line : curves)
            for (const float level : line)
                ASSERT_TRUE(level >= -48.0f && level <= 0.0f) << level;
    }
}
} // namespace
