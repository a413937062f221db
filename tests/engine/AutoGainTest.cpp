#include "AutoGain.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantor;

namespace
{
enum Type
{
    pure = 0,
    glue = 3,
    thick = 4,
    smash = 6
};

Stage stageOf(int type, float threshold = -18.0f)
{
    Stage s;
    applyStageType(s, type);
    s.threshold = threshold;
    return s;
}

double dbToPower(double db)
{
    return std::pow(10.0, db / 10.0);
}

/** An AutoGain at 48 kHz whose stage 0 sits settled at makeupDb, enabled. */
AutoGain settledAt(float makeupDb)
{
    AutoGain gain;
    gain.setSampleRate(48000.0);
    std::array<Stage, AutoGain::kStages> stages{};
    gain.resetAutoGain(stages, true);
    gain.setTarget(0, makeupDb);
    gain.unsettleAll(); // reset does not touch targets, so an unchanged one would not glide
    while (!gain.stages[0].settled)
        gain.updateDeterministicAutoGain(0, true);
    return gain;
}

/** Samples until stage 0 settles, at most limit. */
int samplesToSettle(AutoGain& gain, bool enabled, int limit = 100000)
{
    int n = 0;
    while (!gain.stages[0].settled && n < limit)
    {
        gain.updateDeterministicAutoGain(0, enabled);
        ++n;
    }
    return n;
}
} // namespace

// Expected values below come from an independent double-precision evaluation of the reference:
// a 1 kHz sine at -18 dB RMS read by the calibrated detector, through the static curve.
TEST(AutoGain, ReferenceGainReductionOfFullBandStages)
{
    struct Case
    {
        const char* name;
        Stage stage;
        float expectedDb;
    };
    const Case cases[] = {
        {"Pure at threshold: middle of the knee", stageOf(pure, -18.0f), 0.45f},
        {"Pure 12 dB over: 12 x 0.75", stageOf(pure, -30.0f), 9.0f},
        {"Pure 18 dB under: nothing", stageOf(pure, 0.0f), 0.0f},
        {"Glue: tilt and peak/RMS calibration, progressive ratio", stageOf(glue, -30.0f), 9.2856f},
        {"Thick: feedback fixed point and ceiling", stageOf(thick, -30.0f), 7.5913f},
        {"Thick deeper", stageOf(thick, -40.0f), 15.4948f},
    };
    for (const Case& c : cases)
    {
        const ReferenceGrPair gr = targetReferencePairGrDb(c.stage, 0, 1.0f, 1.0f);
        EXPECT_NEAR(gr.grA, c.expectedDb, 2e-3f) << c.name;
        EXPECT_EQ(gr.grA, gr.grB) << c.name;
        EXPECT_NEAR(makeupTargetDb(c.stage, false, 1.0f, 1.0f), c.expectedDb, 2e-3f) << c.name;
    }

    // Feedback lets the detector see the reduced level, so it reduces less than without.
    Stage noFeedback = stageOf(thick, -30.0f);
    noFeedback.feedback = 0.0f;
    EXPECT_NEAR(targetReferencePairGrDb(noFeedback, 0, 1.0f, 1.0f).grA, 10.4636f, 2e-3f);
}

TEST(AutoGain, ChannelWeightsAndLinkShapeThePair)
{
    const Stage pureStage = stageOf(pure, -30.0f);
    const ReferenceGrPair weighted = targetReferencePairGrDb(pureStage, 0, 0.0f, 0.5f);
    EXPECT_EQ(weighted.grA, 0.0f);
    EXPECT_NEAR(weighted.grB, 4.5f, 1e-4f);

    // With feedback, an unreduced channel A reads louder; link pulls channel B up to it.
    Stage unlinked = stageOf(thick, -30.0f);
    Stage linked = unlinked;
    linked.link = 1.0f;
    const float unlinkedB = targetReferencePairGrDb(unlinked, 0, 0.0f, 1.0f).grB;
    const float linkedB = targetReferencePairGrDb(linked, 0, 0.0f, 1.0f).grB;
    EXPECT_NEAR(unlinkedB, 7.5913f, 2e-3f);
    EXPECT_GT(linkedB, unlinkedB + 1.0f);
}

TEST(AutoGain, ThreeBandMakeUpWeighsEachBandByItsShareOfTheTone)
{
    // Smash at -18 dB: the mid band (97.5 % of the tone) is reduced by 0.44 dB while the low
    // and high bands, far below threshold, get about 11.7 dB of upward gain.
    const Stage smashStage = stageOf(smash, -18.0f);
    EXPECT_NEAR(targetReferencePairGrDb(smashStage, 1, 1.0f, 1.0f).grA, 0.4380f, 2e-3f);
    EXPECT_NEAR(targetReferencePairGrDb(smashStage, 2, 1.0f, 1.0f).grA, -11.6957f, 2e-3f);
    EXPECT_NEAR(targetReferenceSmashMakeupDb(smashStage), -0.2028f, 2e-3f);
    EXPECT_NEAR(targetReferenceSmashMakeupDb(stageOf(smash, -30.0f)), 7.9581f, 2e-3f);
    EXPECT_NEAR(makeupTargetDb(smashStage, false, 1.0f, 1.0f), -0.2028f, 2e-3f);

    // Bands that barely follow their own level all see the full-band reference.
    Stage nearlyFullBand = stageOf(pure, -30.0f);
    nearlyFullBand.bandIndependence = 1e-6f;
    EXPECT_NEAR(makeupTargetDb(nearlyFullBand, false, 1.0f, 1.0f), 9.0f, 1e-3f);
}

TEST(AutoGain, StereoTargetAveragesTheChannelsPower)
{
    for (const Stage& s : {stageOf(pure, -18.0f), stageOf(glue, -30.0f), stageOf(smash, -30.0f)})
    {
        const float mono = makeupTargetDb(s, false, 1.0f, 1.0f);
        // Both channels fully processed: the same as mono.
        EXPECT_NEAR(makeupTargetDb(s, true, 1.0f, 1.0f), mono, 1e-3f);
    }

    // Focus +1: channel A has no reduction, so the target is 10 log10(2 / (1 + gB^2)).
    for (float threshold : {-18.0f, -30.0f, -40.0f})
    {
        const Stage s = stageOf(pure, threshold);
        const double grB = makeupTargetDb(s, false, 1.0f, 1.0f);
        const double expected = 10.0 * std::log10(2.0 / (1.0 + dbToPower(-grB)));
        EXPECT_NEAR(makeupTargetDb(s, true, 0.0f, 1.0f), expected, 1e-3) << threshold;
    }
}

TEST(AutoGain, StageWithoutMixHasNoMakeUp)
{
    for (int type : {pure, glue, thick, smash})
    {
        Stage s = stageOf(type, -40.0f);
        ASSERT_GT(std::abs(makeupTargetDb(s, false, 1.0f, 1.0f)), 1.0f);
        s.mix = 0.0f;
        EXPECT_EQ(makeupTargetDb(s, false, 1.0f, 1.0f), 0.0f) << type;
        EXPECT_EQ(makeupTargetDb(s, true, 1.0f, 0.5f), 0.0f) << type;

        AutoGain gain;
        std::array<Stage, AutoGain::kStages> stages{};
        stages.fill(s);
        gain.resetAutoGain(stages, true);
        EXPECT_EQ(gain.stages[3].makeupDb[0], 0.0f);
        EXPECT_EQ(gain.updateDeterministicAutoGain(3, true)[0], 1.0f);
    }
}

TEST(AutoGain, ResetJumpsToTheTargetsWithoutGliding)
{
    std::array<Stage, AutoGain::kStages> stages{};
    for (size_t i = 0; i < stages.size(); ++i)
        stages[i] = stageOf(pure, -18.0f - 3.0f * static_cast<float>(i));

    AutoGain gain;
    gain.setSampleRate(48000.0);
    gain.resetAutoGain(stages, true);
    for (int i = 0; i < AutoGain::kStages; ++i)
    {
        const StageMakeup& s = gain.stages[static_cast<size_t>(i)];
        const float expected = makeupTargetDb(stages[static_cast<size_t>(i)], false, 1.0f, 1.0f);
        EXPECT_TRUE(s.settled);
        EXPECT_EQ(s.blend, 1.0f);
        EXPECT_EQ(s.makeupDb[0], expected);
        EXPECT_EQ(s.makeupDb[2], expected);
        EXPECT_NEAR(s.makeupGain[1], std::pow(10.0f, expected / 20.0f), 1e-5f);
    }

    gain.resetAutoGain(stages, false);
    EXPECT_EQ(gain.stages[5].blend, 0.0f);
    EXPECT_EQ(gain.updateDeterministicAutoGain(5, false)[0], 1.0f);
}

TEST(AutoGain, MakeUpGlidesAtSixtyDbPerSecond)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        AutoGain gain = settledAt(0.0f);
        gain.setSampleRate(rate);
        gain.setTarget(0, 4.5f);
        ASSERT_FALSE(gain.stages[0].settled);

        const int half = static_cast<int>(0.0375 * rate);
        for (int n = 0; n < half; ++n)
            gain.updateDeterministicAutoGain(0, true);
        EXPECT_NEAR(gain.stages[0].makeupDb[0], 2.25f, 2e-3f) << rate;

        // 4.5 dB at 60 dB/s: 75 ms in all.
        const int rest = samplesToSettle(gain, true);
        EXPECT_NEAR(half + rest, 0.075 * rate, 2.0) << rate;
        const auto& gains = gain.updateDeterministicAutoGain(0, true);
        EXPECT_NEAR(gains[0], std::pow(10.0f, 4.5f / 20.0f), 1e-5f);
        EXPECT_EQ(gains[0], gains[2]);

        // A target within 1e-7 dB does not restart the glide.
        gain.setTarget(0, 4.5f + 5e-8f);
        EXPECT_TRUE(gain.stages[0].settled);
    }
}

TEST(AutoGain, SwitchingOffFadesTheMakeUpOutWhileItKeepsFollowingTheTarget)
{
    AutoGain gain = settledAt(6.0f);
    ASSERT_NEAR(gain.stages[0].makeupGain[0], std::pow(10.0f, 6.0f / 20.0f), 1e-5f);

    // Off: a 50 ms fade to 0 dB. Meanwhile the target moves from 6 to 3 dB.
    gain.unsettleAll();
    gain.setTarget(0, 3.0f);
    for (int n = 0; n < 1200; ++n)
        gain.updateDeterministicAutoGain(0, false);
    EXPECT_NEAR(gain.stages[0].blend, 0.5f, 1e-3f);
    EXPECT_NEAR(gain.stages[0].makeupDb[0], 4.5f, 2e-3f);
    EXPECT_NEAR(samplesToSettle(gain, false), 1200, 2);
    EXPECT_EQ(gain.updateDeterministicAutoGain(0, false)[0], 1.0f);
    EXPECT_NEAR(gain.stages[0].makeupDb[0], 3.0f, 1e-6f);

    // On again: fades straight to the current target in 50 ms.
    gain.unsettleAll();
    EXPECT_NEAR(samplesToSettle(gain, true), 2400, 2);
    EXPECT_NEAR(gain.stages[0].makeupGain[0], std::pow(10.0f, 3.0f / 20.0f), 1e-5f);
}

TEST(AutoGain, UpwardBudgetKeepsTwoStagesWorthOfUpwardGain)
{
    Stage smashStart = stageOf(smash);
    Stage smashEnd = stageOf(smash);
    Stage pureStart = stageOf(pure);
    struct Case
    {
        const char* name;
        const Stage& start;
        const Stage& end;
        int stages;
        float expected;
    };
    // Smash at ratio 4, knee 6: 24 dB under threshold gives 0.9 x 0.75 x 12 = 8.1 dB, under the cap.
    const Case cases[] = {
        {"one stage", smashStart, smashEnd, 1, 1.0f},
        {"two stages", smashStart, smashEnd, 2, 1.0f},
        {"equal Smash ends, three stages", smashStart, smashEnd, 3, 2.0f / 3.0f},
        {"equal Smash ends, six stages", smashStart, smashEnd, 6, 1.0f / 3.0f},
        {"Pure to Smash, three stages: 8.1 / (0 + 4.05 + 8.1)", pureStart, smashEnd, 3, 2.0f / 3.0f},
        {"Pure to Smash, five stages: 8.1 / (8.1 x 2.5)", pureStart, smashEnd, 5, 0.4f},
        {"no upward gain anywhere", pureStart, pureStart, 6, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(stageUpwardBudgetScale(c.start, c.end, c.stages), c.expected, 1e-5f) << c.name;
}

TEST(AutoGain, UpwardBudgetFollowsTheSoftCapAndInterpolatedRatio)
{
    // Ratio 20 with knee 6 brings the 13 dB soft cap into play: raw = 0.95 x 12 = 11.4,
    // cap = (11.4 - 13 + 2.85)^2 / 11.4, so the end gives 0.9 x (11.4 - 0.13706) dB.
    Stage start = stageOf(smash);
    start.ratio = 2.0f; // slope 0.5: raw 6, no cap; U = 5.4 dB
    Stage end = stageOf(smash);
    end.ratio = 20.0f;
    const double endU = 0.9 * (11.4 - (11.4 - 13.0 + 2.85) * (11.4 - 13.0 + 2.85) / 11.4);
    const double startU = 0.9 * 6.0;
    // The middle of three: slope 0.725, raw 8.7, no cap.
    const double middleU = 0.9 * 0.725 * 12.0;
    EXPECT_NEAR(stageUpwardBudgetScale(start, end, 3), (startU + endU) / (startU + middleU + endU), 1e-5);
}
