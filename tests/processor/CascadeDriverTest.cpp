/*
 * Drives a VantorProcessor through parameter changes and blocks of audio, then reads back the
 * settings its cascade ran with, the analyser trace or the output samples. The order of calls
 * matters: a parameter set before prepareToPlay is in force from the first sample, while one set
 * afterwards shows the ramp or fade under test. Expected lengths are counted in samples, so a
 * changed ramp time or oversampling factor appears as a wrong count. Each test builds its own
 * processors, so no audio state passes from one to the next.
 */
#include "AllocationCounter.h"
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
using namespace vantor::test;
using juce::AudioChannelSet;

// Plain values of the "oversampling" parameter. The tests write its remaining setting as a bare
// 0.0f.
constexpr float kUltra = 2.0f;
constexpr float kHigh = 1.0f;

TEST(CascadeDriver, ThresholdRampsOverTwentyMillisecondsOfHostTimeInEqualSteps)
{
    // The second pair runs the cascade at 88200 Hz while the host stays at 44100 Hz. The ramp must
    // still last 882 host samples; advancing it once per oversampled sample would finish it in
    // half the time.
    for (const auto& [rate, quality] : {std::pair{48000.0, 0.0f}, std::pair{44100.0, kUltra}})
    {
        VantorProcessor processor;
        setParameter(processor, "oversampling", quality);
        processor.prepareToPlay(rate, 64);
        ASSERT_FLOAT_EQ(processor.runningCascade().start.threshold, -16.0f);

        setParameter(processor, "startThreshold", -40.0f);
        // 20 ms is 960 steps at 48 kHz and 882 at 44.1 kHz.
        const int steps = static_cast<int>(std::floor(0.02 * rate));
        std::vector<float> seen;
        // One-sample blocks expose the threshold after each host sample. The two extra rounds show
        // that the ramp holds its target instead of running past it.
        for (int i = 0; i < steps + 2; ++i)
        {
            processInBlocks(processor, {0.0f}, 1);
            seen.push_back(processor.runningCascade().start.threshold);
        }
        SCOPED_TRACE(rate);
        // The distance is -40 - (-16) = -24 dB, so at 48 kHz each step is -24 / 960 = -0.025 dB.
        const float step = -24.0f / static_cast<float>(steps);
        // The first sample after the change has already moved by one step, which is why the target
        // is due at index steps - 1 and not at index steps.
        EXPECT_NEAR(seen[0], -16.0f + step, 1e-3f);
        EXPECT_NEAR(seen[(size_t) steps / 2] - seen[(size_t) steps / 2 - 1], step, 1e-3f);
        // One sample before the end the ramp is still a step short, about -39.975 dB at 48 kHz.
        // This catches a ramp that arrives early.
        EXPECT_GT(seen[(size_t) steps - 2], -40.0f);
        EXPECT_FLOAT_EQ(seen[(size_t) steps - 1], -40.0f);
        EXPECT_FLOAT_EQ(seen.back(), -40.0f);
    }
}

TEST(CascadeDriver, BookendsForcePureDriveAndTheSmallestRatio)
{
    VantorProcessor processor;
    // Type 0 pins the drive at 0.25 whatever the parameter says, so the 0.9 below must not reach
    // the cascade yet.
    setParameter(processor, "startType", 0.0f);
    setParameter(processor, "startDrive", 0.9f);
    setParameter(processor, "endRatio", 1.0f);
    processor.prepareToPlay(48000.0, 64);
    processInBlocks(processor, std::vector<float>(64, 0.1f), 64);
    EXPECT_FLOAT_EQ(processor.runningCascade().start.drive, 0.25f);
    // A ratio parameter of 1 reaches the cascade as 1.0001, just above unity.
    EXPECT_FLOAT_EQ(processor.runningCascade().end.ratio, 1.0001f);

    // Snappy applies the drive parameter at once (its ramp stood at 0.9 all along).
    setParameter(processor, "startType", 1.0f);
    processInBlocks(processor, std::vector<float>(64, 0.1f), 64);
    EXPECT_NEAR(processor.runningCascade().start.drive, 0.9f, 1e-6f);
}

TEST(CascadeDriver, StageCountChangeCrossfadesOnceOverFiveMilliseconds)
{
    struct Case
    {
        float quality;
        int expectedLength;
    };
    // 5 ms is 240 samples at 48 kHz and 480 at the 96 kHz that Ultra runs at, because the fade is
    // counted in cascade samples.
    for (const auto& c : {Case{0.0f, 240}, Case{kUltra, 480}})
    {
        VantorProcessor processor;
        setParameter(processor, "oversampling", c.quality);
        processor.prepareToPlay(48000.0, 100);
        processInBlocks(processor, sine(200, 440.0, 48000.0), 100);
        EXPECT_EQ(processor.forkSamplesRemaining(), 0);

        setParameter(processor, "stageCount", 5.0f);
        // Host samples are converted to cascade samples: a block of 100 uses up 100 of the 240, or
        // 200 of the 480.
        const int factor = c.quality == kUltra ? 2 : 1;
        processInBlocks(processor, sine(100, 440.0, 48000.0), 100);
        EXPECT_EQ(processor.forkSamplesRemaining(), c.expectedLength - 100 * factor);
        EXPECT_EQ(processor.runningCascade().stageCount, 5);

        // A second change while the fade runs takes effect at once but does not restart it.
        setParameter(processor, "stageCount", 4.0f);
        processInBlocks(processor, sine(50, 440.0, 48000.0), 50);
        // Without a restart 240 - 150 = 90 samples remain, or 480 - 300 = 180 in Ultra. A
        // restarted fade would leave 190 or 380.
        EXPECT_EQ(processor.forkSamplesRemaining(), c.expectedLength - 150 * factor);
        EXPECT_EQ(processor.runningCascade().stageCount, 4);
    }
}

TEST(CascadeDriver, MidSideFadesInOverFiveMillisecondsAndIsIgnoredInMono)
{
    VantorProcessor stereo;
    stereo.prepareToPlay(48000.0, 512);
    // Changed after prepareToPlay, so the blend starts from 0 and has to fade in.
    setParameter(stereo, "stereoMode", 1.0f);
    processInBlocks(stereo, sine(512, 440.0, 48000.0), 512);
    const auto& trace = stereo.analyzerFrames.stereoBlendTrace;
    // Entry i of the trace holds (i + 1) / 240 during the fade: 1 / 240 at the start, 120 / 240 =
    // 0.5 at index 119 and full mid/side at index 239.
    EXPECT_NEAR(trace[0], 1.0f / 240.0f, 1e-6f);
    EXPECT_NEAR(trace[119], 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(trace[239], 1.0f);
    EXPECT_FLOAT_EQ(trace[500], 1.0f);

    VantorProcessor mono;
    ASSERT_TRUE(mono.setBusesLayout(makeLayout(AudioChannelSet::mono(), AudioChannelSet::disabled())));
    mono.prepareToPlay(48000.0, 512);
    setParameter(mono, "stereoMode", 1.0f);
    processInBlocks(mono, sine(512, 440.0, 48000.0), 512);
    // Index 500 lies well past the 240-sample fade, so a zero here means the mode is ignored, not
    // merely late.
    EXPECT_FLOAT_EQ(mono.analyzerFrames.stereoBlendTrace[500], 0.0f);
}

TEST(CascadeDriver, UltraRunsAtTwiceTheHostRateOnlyBelowDoubleRates)
{
    auto cascadeRate = [](double hostRate, float quality)
    {
        VantorProcessor processor;
        setParameter(processor, "oversampling", quality);
        processor.prepareToPlay(hostRate, 256);
        processInBlocks(processor, sine(256, 440.0, hostRate), 256);
        return processor.runningCascade().sampleRate;
    };
    EXPECT_DOUBLE_EQ(cascadeRate(44100.0, kUltra), 88200.0);
    EXPECT_DOUBLE_EQ(cascadeRate(44100.0, kHigh), 44100.0);
    // At a host rate of 96 kHz Ultra adds no doubling; otherwise this would read 192000.
    EXPECT_DOUBLE_EQ(cascadeRate(96000.0, kUltra), 96000.0);
}

/** Largest difference between out and in delayed by latency, over [from, to). */
float misalignment(const juce::AudioBuffer<float>& out, const std::vector<float>& in, int latency, int from, int to)
{
    // Only channel 0 is compared. The index i - latency has to stay inside the input, so from must
    // be at least latency.
    float largest = 0.0f;
    for (int i = from; i < to; ++i)
        largest = std::max(largest, std::abs(out.getSample(0, i) - in[(size_t) (i - latency)]));
    return largest;
}

TEST(CascadeDriver, DryPathStaysAlignedWithTheProcessedPathInEveryQualityMode)
{
    for (float quality : {0.0f, kHigh, kUltra})
    {
        VantorProcessor processor;
        makeCascadeTransparent(processor);
        setParameter(processor, "startLook", -2.0f);
        setParameter(processor, "oversampling", quality);
        processor.prepareToPlay(44100.0, 256);
        // Read after prepareToPlay, with the look and quality already set, so it belongs to the
        // configuration that is measured.
        const int latency = processor.getLatencySamples();

        // A steady low tone: the processed path is the input delayed by the latency, so
        // a crossfade to the dry path must not comb.
        const auto tone = sine(8192, 150.0, 44100.0, 0.5f);
        // Both halves are cut from one tone, so its phase runs on across the bypass switch and any
        // jump in the output comes from the processor.
        auto first = std::vector<float>(tone.begin(), tone.begin() + 4096);
        processInBlocks(processor, first, 256);
        setParameter(processor, "bypass", 1.0f);
        auto second = std::vector<float>(tone.begin() + 4096, tone.end());
        const auto out = processInBlocks(processor, second, 256);

        // Starting latency samples before the second half makes shifted[i] the expected value of
        // out[i], so misalignment is then called with a latency of 0. The sample of offset
        // described below amounts to about 0.0107, hence the wider limit for Ultra.
        std::vector<float> shifted(tone.begin() + 4096 - latency, tone.end());
        SCOPED_TRACE(quality);
        // Ultra's oversampler delays lows by about 4 samples and highs by 5; the report aligns
        // broadband audio (5), which leaves this 150 Hz tone a sample off: 0.5 * 2 pi 150 / 44100.
        EXPECT_LT(misalignment(out, shifted, 0, 0, 1024), quality == kUltra ? 0.012f : 0.01f);
    }
}

TEST(CascadeDriver, ProcessBlockNeverAllocatesAcrossModesLayoutsAndBlockSizes)
{
    const std::vector<std::pair<AudioChannelSet, AudioChannelSet>> layouts = {
        {AudioChannelSet::mono(), AudioChannelSet::disabled()},
        {AudioChannelSet::stereo(), AudioChannelSet::disabled()},
        {AudioChannelSet::stereo(), AudioChannelSet::mono()},
        {AudioChannelSet::mono(), AudioChannelSet::stereo()},
    };
    for (const auto& [main, sidechain] : layouts)
    {
        for (float quality : {0.0f, kHigh, kUltra})
        {
            VantorProcessor processor;
            ASSERT_TRUE(processor.setBusesLayout(makeLayout(main, sidechain)));
            setParameter(processor, "oversampling", quality);
            setParameter(processor, "scExternal", 1.0f);
            setParameter(processor, "endType", 6.0f); // three-band stages
            processor.prepareToPlay(48000.0, 128);
            // Audition is on for even counts and mid/side for multiples of three, so the six
            // rounds cover all four combinations: neither at 1, audition at 2, mid/side at 3 and
            // both at 6.
            for (int stages = 1; stages <= 6; ++stages)
            {
                setParameter(processor, "stageCount", static_cast<float>(stages));
                setParameter(processor, "scAudition", stages % 2 == 0 ? 1.0f : 0.0f);
                setParameter(processor, "stereoMode", stages % 3 == 0 ? 1.0f : 0.0f);
                // 300 is larger than the 128 samples announced to prepareToPlay, so oversized
                // blocks have to get by without allocating too.
                for (int blockSize : {1, 37, 128, 300})
                {
                    auto buffer = makeBuffer(processor, sine(blockSize, 220.0, 48000.0, 0.8f));
                    juce::MidiBuffer midi;
                    // Counting starts only after the buffer has been built, because building it
                    // allocates. Nothing but processBlock may stand between this line and the
                    // check.
                    vantor::test::ScopedAllocationCount allocations;
                    processor.processBlock(buffer, midi);
                    ASSERT_EQ(allocations.count(), 0u)
                        << main.getDescription() << " sc " << sidechain.getDescription() << " quality " << quality
                        << " stages " << stages << " block " << blockSize;
                }
            }
        }
    }
}
} // namespace

namespace
{
using namespace vantor::test;

TEST(CascadeDriver, AutoGainOffBeforeThePrepareAppliesNoMakeUpFromTheFirstSample)
{
    // A -40 dBFS tone stays far below every threshold: with auto gain off the level must
    // not move, not even while a make-up would fade out.
    VantorProcessor processor;
    setParameter(processor, "autoGain", 0.0f);
    processor.prepareToPlay(48000.0, 64);
    // The factor sqrt(2) turns an RMS level into the peak of a sine: 0.01 * 1.414 = 0.01414, so
    // the RMS level measured below is -40 dB.
    const auto tone = sine(2400, 1000.0, 48000.0, juce::Decibels::decibelsToGain(-40.0f) * std::sqrt(2.0f));
    const auto out = processInBlocks(processor, tone, 64);

    // Each 480-sample window is 10 ms, exactly ten cycles of 1 kHz, so no partial cycle skews the
    // RMS value.
    for (int start : {0, 480, 960})
    {
        const float level = juce::Decibels::gainToDecibels(out.getRMSLevel(0, start, 480));
        EXPECT_NEAR(level, -40.0f, 0.2f) << "from sample " << start;
    }
    for (const auto& stage : processor.runningCascade().autoGain.stages)
        EXPECT_EQ(stage.blend, 0.0f);
}
} // namespace
