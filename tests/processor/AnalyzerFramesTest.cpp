#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
using namespace vantor::test;

const vantor::AnalyzerFrame& newestFrame(const VantorProcessor& processor)
{
    const auto& frames = processor.analyzerFrames;
    const int sequence = frames.frameSequence.load(std::memory_order_acquire);
    return frames.frameRing[(size_t)((sequence - 1) % vantor::AnalyzerFrames::kRingSize)];
}

TEST(AnalyzerFrames, OneFramePerSixtiethOfASecondOfHostTime)
{
    VantorProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    const int before = processor.analyzerFrames.frameSequence.load();
    processInBlocks(processor, sine(8000, 1000.0, 48000.0), 256);
    EXPECT_EQ(processor.analyzerFrames.frameSequence.load() - before, 10); // 800 samples a frame

    // A settled bypass produces no frames.
    setParameter(processor, "bypass", 1.0f);
    processInBlocks(processor, sine(4800, 1000.0, 48000.0), 256);
    const int bypassed = processor.analyzerFrames.frameSequence.load();
    processInBlocks(processor, sine(4800, 1000.0, 48000.0), 256);
    EXPECT_EQ(processor.analyzerFrames.frameSequence.load(), bypassed);
    EXPECT_EQ(processor.analyzerFrames.inStartMeter[0], 0.0f);
}

TEST(AnalyzerFrames, FullScaleSineWithoutCompressionShowsLevelsAndNoGain)
{
    VantorProcessor processor;
    for (auto prefix : {"start", "end"})
    {
        setParameter(processor, juce::String(prefix) + "Threshold", 0.0f);
        setParameter(processor, juce::String(prefix) + "Ratio", 1.0f);
        setParameter(processor, juce::String(prefix) + "Knee", 0.0f);
        setParameter(processor, juce::String(prefix) + "Type", 0.0f);
        setParameter(processor, juce::String(prefix) + "Mix", 0.0f);
    }
    processor.prepareToPlay(48000.0, 256);
    processInBlocks(processor, sine(9600, 1000.0, 48000.0, 1.0f), 256);

    const auto& frame = newestFrame(processor);
    EXPECT_NEAR(frame.input, 1.0f, 1e-3f);
    EXPECT_NEAR(frame.output, 1.0f, 1e-3f);
    EXPECT_EQ(frame.stageCount, 3);
    EXPECT_EQ(frame.chainDownward + frame.chainUpward, 0.0f);
    EXPECT_EQ(frame.startDownward + frame.endDownward, 0.0f);
}

TEST(AnalyzerFrames, OneStageReportsNoEndFiguresAndMonoCopiesLeftIntoRight)
{
    VantorProcessor processor;
    ASSERT_TRUE(processor.setBusesLayout(
        makeLayout(juce::AudioChannelSet::mono(), juce::AudioChannelSet::disabled())));
    setParameter(processor, "stageCount", 1.0f);
    setParameter(processor, "startThreshold", -40.0f);
    processor.prepareToPlay(48000.0, 256);
    processInBlocks(processor, sine(9600, 1000.0, 48000.0, 0.5f), 256);

    const auto& frame = newestFrame(processor);
    EXPECT_GT(frame.startDownward, 3.0f);
    EXPECT_FLOAT_EQ(frame.chainDownward, frame.startDownward);
    EXPECT_FLOAT_EQ(frame.cumulativeDownwardByStage[0], frame.startDownward);
    EXPECT_EQ(frame.cumulativeDownwardByStage[1], 0.0f);
    EXPECT_EQ(frame.endDownward, 0.0f);
    EXPECT_EQ(frame.endUpward, 0.0f);
    EXPECT_EQ(frame.inputR, frame.inputL);
    EXPECT_EQ(frame.outputR, frame.outputL);
    EXPECT_EQ(processor.analyzerFrames.inStartMeter[1], processor.analyzerFrames.inStartMeter[0]);
}

TEST(AnalyzerFrames, ChainFiguresAddTheStagesOfTheLouderChannel)
{
    // Three stages on a hot stereo signal: the cumulative figures climb stage by stage,
    // and the end weight is the share of reduction made by the later stages.
    VantorProcessor processor;
    setParameter(processor, "startThreshold", -40.0f);
    setParameter(processor, "endThreshold", -40.0f);
    processor.prepareToPlay(48000.0, 256);
    processInBlocks(processor, sine(9600, 1000.0, 48000.0, 0.7f), 256);

    const auto& frame = newestFrame(processor);
    const auto& cumulative = frame.cumulativeDownwardByStage;
    EXPECT_GT(cumulative[0], 0.0f);
    EXPECT_GE(cumulative[1], cumulative[0]);
    EXPECT_GE(cumulative[2], cumulative[1]);
    EXPECT_FLOAT_EQ(cumulative[2], frame.chainDownward);
    EXPECT_EQ(cumulative[3], 0.0f);
    EXPECT_GT(frame.chainDownwardEndWeight, 0.0f);
    EXPECT_LT(frame.chainDownwardEndWeight, 1.0f);
}
} // namespace
