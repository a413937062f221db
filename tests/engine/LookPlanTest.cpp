#include "LookPlan.h"
#include "DelayLine.h"
#include "FixedLatencyBypass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vantor
{
namespace
{
struct PlanCase
{
    float start;
    float end;
    int stages;
    std::vector<float> lookMs;
    float totalAheadMs;
};

TEST(LookPlan, SpreadsLookTimesOverTheStages)
{
    const std::vector<PlanCase> cases = {
        {-5.0f, 5.0f, 3, {-5.0f, 0.0f, 5.0f}, 5.0f}, // opposite signs pass zero
        {-5.0f, 5.0f, 4, {-5.0f, -5.0f / 3.0f, 5.0f / 3.0f, 5.0f}, 5.0f + 5.0f / 3.0f},
        {-2.0f, -4.0f, 3, {-2.0f, -3.0f, -4.0f}, 9.0f}, // same sign: linear, ahead adds up
        {0.0f, -5.0f, 3, {0.0f, -2.5f, -5.0f}, 7.5f},   // zero has no sign
        {-3.0f, 4.0f, 1, {-3.0f}, 3.0f},                // one stage ignores the end
        {-9.0f, 9.0f, 2, {-5.0f, 5.0f}, 5.0f},          // clamped to +-5 ms
    };

    for (const auto& c : cases)
    {
        const auto plan = makeLookPlan(c.start, c.end, c.stages, 48000.0);
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end << " over " << c.stages);
        for (size_t i = 0; i < c.lookMs.size(); ++i)
        {
            EXPECT_NEAR(plan.stages[i].lookMs, c.lookMs[i], 1e-5f);
            const bool ahead = c.lookMs[i] < 0.0f;
            EXPECT_EQ(plan.stages[i].aheadSamples > 0.0f, ahead);
            EXPECT_EQ(plan.stages[i].behindSamples > 0.0f, c.lookMs[i] > 0.0f);
        }
        for (size_t i = c.lookMs.size(); i < plan.stages.size(); ++i)
            EXPECT_EQ(plan.stages[i].lookMs, 0.0f);
        // Each stage rounds on its own, so the total may differ by one sample per stage.
        EXPECT_NEAR(plan.totalAheadSamples, c.totalAheadMs * 48.0f, 0.5f * static_cast<float>(c.stages));
    }
}

TEST(LookPlan, RoundsHalfSamplesAwayFromZero)
{
    EXPECT_EQ(makeLookPlan(-0.01f, 0.0f, 1, 48000.0).stages[0].aheadSamples, 0.0f);   // 0.48
    EXPECT_EQ(makeLookPlan(-0.0105f, 0.0f, 1, 48000.0).stages[0].aheadSamples, 1.0f); // 0.504
    EXPECT_EQ(makeLookPlan(-5.0f, 0.0f, 1, 48000.0).totalAheadSamples, 240.0f);
    EXPECT_EQ(makeLookPlan(-5.0f, 0.0f, 1, 0.0).totalAheadSamples, 0.0f);
}

TEST(DelayLine, SizesForElevenMillisecondsAndAFiveMillisecondGlide)
{
    DelayLine line;
    line.prepare(192000.0);
    EXPECT_EQ(line.maxDelay, 2120);
    EXPECT_EQ(line.buffer.size(), 2124u);
    EXPECT_NEAR(line.smoothStep, 1.0 - std::exp(-1.0 / 960.0), 1e-9);
}

TEST(DelayLine, DelaysByWholeAndFractionalSamples)
{
    DelayLine line;
    line.setTargetDelay(3.0f);
    line.prepare(48000.0);
    std::vector<float> out;
    for (int i = 0; i < 8; ++i)
        out.push_back(line.process(i == 0 ? 1.0f : 0.0f));
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 0}));

    DelayLine zero;
    zero.prepare(48000.0);
    EXPECT_EQ(zero.process(0.7f), 0.7f);

    // A delay of 1.5 samples interpolates linearly between neighbours.
    DelayLine half;
    half.setTargetDelay(1.5f);
    half.prepare(48000.0);
    half.process(0.0f);
    half.process(2.0f);
    EXPECT_FLOAT_EQ(half.process(4.0f), 1.0f);
}

TEST(DelayLine, GlidesToANewDelayWithoutSteps)
{
    DelayLine line;
    line.prepare(48000.0);
    line.setTargetDelay(200.0f);
    // A slow ramp is a steady signal whose delayed copy must move smoothly.
    float previous = 0.0f;
    float largestStep = 0.0f;
    for (int i = 0; i < 2400; ++i)
    {
        const float out = line.process(static_cast<float>(i) * 0.001f);
        if (i > 0)
            largestStep = std::max(largestStep, std::abs(out - previous));
        previous = out;
    }
    EXPECT_LT(largestStep, 0.002f);
    // After one time constant (240 samples) the delay has covered 1 - 1/e of the way.
    DelayLine probe;
    probe.prepare(48000.0);
    probe.setTargetDelay(100.0f);
    for (int i = 0; i < 240; ++i)
        probe.process(0.0f);
    EXPECT_NEAR(probe.currentDelay, 100.0f * (1.0f - std::exp(-1.0f)), 0.2f);
}

/** Runs through a line in place give what one call per sample gives, bit for bit: at no delay
    (where the run only records its samples, wrapping around the buffer many times, runs longer
    than the buffer included) and after a delay is asked for, while it glides and once it stands. */
TEST(DelayLine, RunsInPlaceMatchOneCallPerSample)
{
    DelayLine perSample;
    perSample.prepare(2000.0); // a short buffer: 34 samples
    DelayLine inPlace = perSample;
    long n = 0;
    for (int length = 1; n < 3000; length = length % 47 + 5)
    {
        if (n >= 1500)
        {
            perSample.setTargetDelay(7.25f);
            inPlace.setTargetDelay(7.25f);
        }
        float run[64];
        for (int t = 0; t < length; ++t)
            run[t] = static_cast<float>(std::sin(0.01 * static_cast<double>(n + t)));
        inPlace.processInPlace(run, length);
        for (int t = 0; t < length; ++t, ++n)
            ASSERT_EQ(run[t], perSample.process(static_cast<float>(std::sin(0.01 * static_cast<double>(n)))))
                << "sample " << n;
        ASSERT_EQ(inPlace.writeIndex, perSample.writeIndex);
        ASSERT_EQ(inPlace.currentDelay, perSample.currentDelay);
    }
}

TEST(FixedLatencyBypass, DelaysEachChannelByTheClampedDelay)
{
    FixedLatencyBypass bypass;
    bypass.prepare(48000.0, 3.0);
    EXPECT_EQ(bypass.capacity, 6 * 240 + 3 + 8); // six stages 5 ms ahead, the oversampler and a margin
    bypass.setDelay(10'000);
    EXPECT_EQ(bypass.delay, bypass.capacity);
    bypass.setDelay(4);

    std::vector<float> left(12, 0.0f), right(12, 0.0f);
    left[0] = 1.0f;
    right[1] = 1.0f;
    bypass.processBlock(0, left.data(), 12);
    bypass.processBlock(1, right.data(), 12);
    EXPECT_EQ(left[4], 1.0f);
    EXPECT_EQ(right[5], 1.0f);
    EXPECT_EQ(left[0] + left[5] + right[4], 0.0f);
}

TEST(FixedLatencyBypass, BlocksDelayExactlyAsSampleBySample)
{
    // Blocks longer than the ring, delays from none to the whole capacity, changes between
    // blocks: every run of the block form must land where single samples do.
    struct Case
    {
        int delay;
        std::vector<int> blocks;
    };
    const std::vector<Case> cases = {
        {0, {1, 7, 300, 2000}},  {1, {64, 64, 1, 5000}},          {37, {1000, 3, 1455, 1}},
        {-1, {512, 2048, 9, 9}}, {-1, {1, 1, 1, 3000, 700, 700}},
    };
    for (const auto& c : cases)
    {
        FixedLatencyBypass blocks, samples;
        blocks.prepare(48000.0, 3.0);
        samples.prepare(48000.0, 3.0);
        float x = 0.0f;
        int changed = 0;
        for (int length : c.blocks)
        {
            // -1: the whole capacity, and one less from the third block on.
            const int delay = c.delay >= 0 ? c.delay : blocks.capacity - (changed++ >= 2 ? 1 : 0);
            blocks.setDelay(delay);
            samples.setDelay(delay);
            std::vector<float> block((size_t)length), expected((size_t)length);
            for (int i = 0; i < length; ++i)
            {
                block[(size_t)i] = x += 1.0f;
                expected[(size_t)i] = samples.process(1, x);
            }
            blocks.processBlock(1, block.data(), length);
            ASSERT_EQ(block, expected) << "delay " << delay << " block " << length;
        }
    }
}
} // namespace
} // namespace vantor
