// Make-up gain measured on the signal: the cascade's output level against its input level.
#include "Cascade.h"
#include "CascadeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

using namespace vantor;
using namespace vantor::test;

namespace
{
constexpr double kRate = 48000.0;
constexpr double kReferenceRmsDb = -18.0;

/** Output level minus input level (dB) of a 1 kHz sine at -18 dB RMS, measured over 0.25 s after
    1 s of settling. */
double referenceDeviationDb(Cascade& cascade, bool stereo)
{
    const double peak = sinePeakForRmsDb(kReferenceRmsDb);
    const long settle = static_cast<long>(1.0 * kRate);
    const long measure = static_cast<long>(0.25 * kRate);
    double sum = 0.0;
    for (long n = 0; n < settle + measure; ++n)
    {
        const float x = sineAt(n, 1000.0, peak);
        float y = x;
        if (stereo)
        {
            float right = x;
            cascade.processStereoSample(y, right);
        }
        else
        {
            y = cascade.processSample(0, x);
        }
        if (n >= settle)
            sum += static_cast<double>(y) * y;
    }
    return rmsDb(sum, measure) - kReferenceRmsDb;
}
} // namespace

TEST(CascadeAutoGain, ReferenceToneComesOutNearItsInputLevel)
{
    // Thresholds 12 dB under the reference give every type real gain reduction to make up.
    // The make-up is the static curve's answer; the signal gets the ballistic one, so a sine's
    // ripple (and Thick's slowed release) leave a residue that grows with the type's dynamics.
    struct Case
    {
        int type;
        int stageCount;
        double toleranceDb;
    };
    const Case cases[] = {
        {pure, 1, 1.5},
        {pure, 3, 1.5},
        {pure, 6, 1.5},
        {snappy, 1, 1.5},
        {snappy, 3, 1.5},
        {snappy, 6, 1.5},
        {smooth, 1, 1.5},
        {smooth, 3, 1.5},
        {smooth, 6, 1.5},
        {glue, 1, 1.5},
        {glue, 3, 1.5},
        {glue, 6, 1.5},
        {thick, 1, 1.5},
        {thick, 3, 1.5},
        {thick, 6, 1.5},
        // Punchy blends a quarter of the fast follower, whose attack is 120 times the stage's
        // while it releases at the main rate: on a steady tone it sits well under the static
        // curve, so the tone comes out about 1.7 dB hot.
        {punchy, 1, 2.0},
        {punchy, 3, 2.0},
        {punchy, 6, 2.0},
        {smash, 1, 1.5},
        {smash, 3, 1.5},
        {smash, 6, 1.5},
    };
    const char* names[] = {"Pure", "Snappy", "Smooth", "Glue", "Thick", "Punchy", "Smash"};
    for (const Case& c : cases)
    {
        const Stage s = bookend(c.type, -30.0f);
        // Both channels carry the tone, so stereo must agree with mono; one stage count shows it.
        for (bool stereo : {false, true})
        {
            if (stereo && c.stageCount != 3)
                continue;
            auto cascade = preparedCascade(s, s, c.stageCount, true, kRate);
            const double deviation = referenceDeviationDb(*cascade, stereo);
            std::printf("  %-6s N=%d %-6s deviation %+.2f dB (make-up %.2f dB per stage)\n", names[c.type],
                        c.stageCount, stereo ? "stereo" : "mono", deviation,
                        cascade->autoGain.stages[0].makeupDb[0]);
            EXPECT_NEAR(deviation, 0.0, c.toleranceDb) << names[c.type] << " N=" << c.stageCount;
        }
    }
}

namespace
{
/** Pure with no gain reduction for a -60 dB input and no saturation: its output is the input
    times the make-up gain, exactly. */
constexpr float kQuietDc = 0.001f;

double gainDb(float y)
{
    return 20.0 * std::log10(static_cast<double>(y) / kQuietDc);
}
} // namespace

TEST(CascadeAutoGain, MakeUpGlidesAtSixtyDbPerSecond)
{
    Stage s = bookend(pure, -30.0f); // reference 12 dB over at 4:1: 9 dB
    auto cascade = preparedCascade(s, s, 1, true, kRate);
    EXPECT_NEAR(gainDb(cascade->processSample(0, kQuietDc)), 9.0, 1e-3);

    s.threshold = -36.0f; // 6 dB lower: 13.5 dB, a 4.5 dB glide
    cascade->setBookends(s, s, true);
    int samples = 0;
    double halfway = 0.0;
    float y = 0.0f;
    while (!(samples > 0 && cascade->autoGain.stages[0].settled) && samples < 10000)
    {
        y = cascade->processSample(0, kQuietDc);
        if (++samples == 1800)
            halfway = gainDb(y);
    }
    EXPECT_NEAR(samples, 3600, 2) << "75 ms at 48 kHz";
    EXPECT_NEAR(halfway, 11.25, 1e-2);
    EXPECT_NEAR(gainDb(y), 13.5, 1e-3);
}

TEST(CascadeAutoGain, SwitchingOffFadesTheMakeUpOutInFiftyMilliseconds)
{
    const Stage s = bookend(pure, -30.0f);
    auto cascade = preparedCascade(s, s, 3, true, kRate);
    cascade->processSample(0, kQuietDc);
    const double on = gainDb(cascade->processSample(0, kQuietDc));
    ASSERT_GT(on, 20.0);

    // As the processor switches it.
    cascade->autoGainEnabled = false;
    cascade->dirty = true;
    cascade->recomputeMakeup = true;
    cascade->autoGain.unsettleAll();
    double halfway = 0.0;
    float y = 0.0f;
    for (int n = 1; n <= 2400; ++n)
    {
        y = cascade->processSample(0, kQuietDc);
        if (n == 1200)
            halfway = gainDb(y);
    }
    EXPECT_NEAR(halfway, 0.5 * on, 0.05);
    EXPECT_NEAR(gainDb(y), 0.0, 1e-4);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(cascade->autoGain.stages[static_cast<size_t>(i)].settled) << i;
}

TEST(CascadeAutoGain, StageWithoutMixHasNoMakeUp)
{
    Stage start = bookend(pure, -30.0f);
    Stage end = start;
    end.mix = 0.0f;
    auto cascade = preparedCascade(start, end, 3, true, kRate);
    EXPECT_EQ(cascade->autoGain.stages[2].makeupDb[0], 0.0f) << "reset";
    EXPECT_GT(cascade->autoGain.stages[1].makeupDb[0], 1.0f);

    cascade->processSample(0, kQuietDc);
    EXPECT_EQ(cascade->autoGain.stages[2].makeupTarget, 0.0f) << "recomputed";
    EXPECT_GT(cascade->autoGain.stages[1].makeupTarget, 1.0f);
}

TEST(CascadeAutoGain, FullFocusMakesUpThePowerAverageOfTheTwoChannels)
{
    Stage s = bookend(pure, -30.0f);
    s.focus = 1.0f;
    auto cascade = preparedCascade(s, s, 1, true, kRate);
    const double peak = sinePeakForRmsDb(kReferenceRmsDb);
    const long settle = static_cast<long>(kRate);
    double sumLeft = 0.0;
    double sumRight = 0.0;
    for (long n = 0; n < 2 * settle; ++n)
    {
        float left = sineAt(n, 1000.0, peak);
        float right = left;
        cascade->processStereoSample(left, right);
        if (n >= settle)
        {
            sumLeft += static_cast<double>(left) * left;
            sumRight += static_cast<double>(right) * right;
        }
    }
    // Channel 0 has no gain reduction, channel 1 the reference's 9 dB.
    const double gB = std::pow(10.0, -9.0 / 20.0);
    const double target = 10.0 * std::log10(2.0 / (1.0 + gB * gB));
    EXPECT_NEAR(cascade->autoGain.stages[0].makeupTarget, target, 1e-3);
    EXPECT_NEAR(rmsDb(sumLeft, settle) - kReferenceRmsDb, target, 1e-2) << "make-up only";
    // Channel 1 keeps the ballistic residue of the full-band Pure case.
    const double averageDb = 10.0 * std::log10(0.5 * (sumLeft + sumRight) / static_cast<double>(settle));
    EXPECT_NEAR(averageDb - kReferenceRmsDb, 0.0, 0.5);
}
