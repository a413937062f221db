/*
 * Checks the analyser figures published while audio is processed: how many frames appear, which
 * levels and gain changes they hold, and that neither block size nor the way meters are tapped
 * alters them. A test that wants frames from a processor registers a viewer, prepares, processes
 * blocks and then reads the ring, where a running sequence count tells how many frames have been
 * written. One test leaves the processor out and drives the frame collector directly with made-up
 * meters. Comparisons between runs are exact, not approximate.
 */
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
using namespace vantor::test;

// Returns a reference into the processor's ring, so it is valid only while the processor lives and
// the slot is not overwritten. At least one frame must have been published, or the index would be
// negative.
const vantor::AnalyzerFrame& newestFrame(const VantorProcessor& processor)
{
    const auto& frames = processor.analyzerFrames;
    const int sequence = frames.frameSequence.load(std::memory_order_acquire);
    // The sequence counts frames already written, so the newest sits one behind it: a count of 10
    // means slot 9, and a count one past the ring size means slot 0 again.
    return frames.frameRing[(size_t)((sequence - 1) % vantor::AnalyzerFrames::kRingSize)];
}

TEST(AnalyzerFrames, OneFramePerSixtiethOfASecondOfHostTime)
{
    VantorProcessor processor;
    processor.analyzerFrames.addViewer(); // as an open editor does
    processor.prepareToPlay(48000.0, 256);
    const int before = processor.analyzerFrames.frameSequence.load();
    // 48000 / 60 is 800 samples a frame, so 8000 samples make 10. Blocks of 256 do not divide 800,
    // so frames also have to end in the middle of a block.
    processInBlocks(processor, sine(8000, 1000.0, 48000.0), 256);
    EXPECT_EQ(processor.analyzerFrames.frameSequence.load() - before, 10); // 800 samples a frame

    // A settled bypass produces no frames.
    setParameter(processor, "bypass", 1.0f);
    // This first run lets the switch to bypass settle, and frames published during it are not
    // judged. The count is taken afterwards, and the same length again must add nothing.
    processInBlocks(processor, sine(4800, 1000.0, 48000.0), 256);
    const int bypassed = processor.analyzerFrames.frameSequence.load();
    processInBlocks(processor, sine(4800, 1000.0, 48000.0), 256);
    EXPECT_EQ(processor.analyzerFrames.frameSequence.load(), bypassed);
    EXPECT_EQ(processor.analyzerFrames.inStartMeter[0], 0.0f);
}

TEST(AnalyzerFrames, FullScaleSineWithoutCompressionShowsLevelsAndNoGain)
{
    VantorProcessor processor;
    processor.analyzerFrames.addViewer(); // as an open editor does
    // A ratio of 1 at both ends leaves the stages nothing to reduce, so the gain figures can be
    // tested for exact zero.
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
    // The levels are peaks: the RMS of this sine would be about 0.707. At 48 samples a cycle, each
    // 800-sample frame passes the crest many times.
    EXPECT_NEAR(frame.input, 1.0f, 1e-3f);
    EXPECT_NEAR(frame.output, 1.0f, 1e-3f);
    // The test never sets the stage count, so this is the default.
    EXPECT_EQ(frame.stageCount, 3);
    EXPECT_EQ(frame.chainDownward + frame.chainUpward, 0.0f);
    EXPECT_EQ(frame.startDownward + frame.endDownward, 0.0f);
}

TEST(AnalyzerFrames, OneStageReportsNoEndFiguresAndMonoCopiesLeftIntoRight)
{
    VantorProcessor processor;
    processor.analyzerFrames.addViewer(); // as an open editor does
    // The layout is set before preparing, so the processor is prepared for a single channel with
    // no sidechain.
    ASSERT_TRUE(processor.setBusesLayout(
        makeLayout(juce::AudioChannelSet::mono(), juce::AudioChannelSet::disabled())));
    setParameter(processor, "stageCount", 1.0f);
    setParameter(processor, "startThreshold", -40.0f);
    processor.prepareToPlay(48000.0, 256);
    processInBlocks(processor, sine(9600, 1000.0, 48000.0, 0.5f), 256);

    const auto& frame = newestFrame(processor);
    // A 0.5 sine peaks near -6 dB, some 34 dB over the threshold, so the reduction is well clear
    // of 3.
    EXPECT_GT(frame.startDownward, 3.0f);
    // With one stage the start figure, the chain total and the first cumulative entry are all the
    // same number; entries past the last stage stay at zero.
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
    processor.analyzerFrames.addViewer(); // as an open editor does
    // Both ends get the low threshold so that later stages also find something to reduce.
    setParameter(processor, "startThreshold", -40.0f);
    setParameter(processor, "endThreshold", -40.0f);
    processor.prepareToPlay(48000.0, 256);
    processInBlocks(processor, sine(9600, 1000.0, 48000.0, 0.7f), 256);

    const auto& frame = newestFrame(processor);
    // Each entry is the total up to and including its stage: reductions of 4, 3 and 2 would read
    // 4, 7, 9. The third entry is therefore the chain total, and the fourth, past the default
    // three stages, is zero.
    const auto& cumulative = frame.cumulativeDownwardByStage;
    EXPECT_GT(cumulative[0], 0.0f);
    EXPECT_GE(cumulative[1], cumulative[0]);
    EXPECT_GE(cumulative[2], cumulative[1]);
    EXPECT_FLOAT_EQ(cumulative[2], frame.chainDownward);
    EXPECT_EQ(cumulative[3], 0.0f);
    // Strictly between 0 and 1, because the first stage and the later ones must each have done
    // part of the work.
    EXPECT_GT(frame.chainDownwardEndWeight, 0.0f);
    EXPECT_LT(frame.chainDownwardEndWeight, 1.0f);
}

TEST(AnalyzerFrames, RunOnlyWhileSomeoneViewsThemAndNeverTouchTheAudio)
{
    // Without a viewer no frame is published; with one they are, and the output is the same.
    auto run = [](bool viewed)
    {
        // A fresh processor for each run, so the two outputs can differ only through the viewer.
        auto processor = std::make_unique<VantorProcessor>();
        if (viewed)
            processor->analyzerFrames.addViewer();
        processor->prepareToPlay(48000.0, 256);
        const auto out = processInBlocks(*processor, sine(8000, 1000.0, 48000.0), 256);
        std::vector<float> samples;
        // Joins the channels end to end, so one vector comparison covers all the audio.
        for (int c = 0; c < out.getNumChannels(); ++c)
            samples.insert(samples.end(), out.getReadPointer(c), out.getReadPointer(c) + out.getNumSamples());
        return std::make_pair(processor->analyzerFrames.frameSequence.load(), samples);
    };
    const auto [unviewedFrames, unviewedOut] = run(false);
    const auto [viewedFrames, viewedOut] = run(true);
    EXPECT_EQ(unviewedFrames, 0);
    EXPECT_EQ(viewedFrames, 10);
    EXPECT_EQ(unviewedOut, viewedOut);

    // A viewer that leaves stops the frames again.
    VantorProcessor processor;
    processor.analyzerFrames.addViewer();
    processor.prepareToPlay(48000.0, 256);
    // 1600 samples are two frames' worth. The 4800 after the viewer leaves would add six more if
    // frames still ran.
    processInBlocks(processor, sine(1600, 1000.0, 48000.0), 256);
    processor.analyzerFrames.removeViewer();
    const int published = processor.analyzerFrames.frameSequence.load();
    processInBlocks(processor, sine(4800, 1000.0, 48000.0), 256);
    // Without this, a processor that never published at all would pass the next check.
    EXPECT_GT(published, 0);
    EXPECT_EQ(processor.analyzerFrames.frameSequence.load(), published);
}

TEST(AnalyzerFrames, ChunkTapsLeaveWhatSampleTapsLeave)
{
    // Varied downward and upward gains in three stages of two channels, and stage inputs, tapped
    // frame by frame or in uneven chunks: the frames and the block meters must be the same.
    constexpr int block = 800;
    // Enough meters for two blocks; the second block reads from index 800.
    std::vector<vantor::Cascade::SampleMeters> meters(2 * block);
    for (size_t t = 0; t < meters.size(); ++t)
        for (size_t c = 0; c < 2; ++c)
            for (size_t s = 0; s < 3; ++s)
            {
                // The offset s + 3c runs from 0 to 5, so each of the six stage and channel pairs
                // has its own phase and a mixed-up index would show. Clamping at zero keeps the
                // gains from going negative and leaves stretches with none.
                const auto phase = static_cast<float>(t) * 0.01f + static_cast<float>(s + 3 * c);
                meters[t].downwardByStage[c][s] = 6.0f * std::max(std::sin(phase), 0.0f);
                meters[t].upwardByStage[c][s] = 4.0f * std::max(std::cos(1.3f * phase), 0.0f);
                meters[t].inputByStage[c][s] = 0.5f * std::sin(0.07f * phase);
            }
    juce::AudioBuffer<float> signal(2, block);
    const auto wave = sine(block, 700.0, 48000.0, 0.5f);
    // The right channel is the left at 0.3 of its level, which makes the left the louder one
    // throughout.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            signal.setSample(c, i, (c == 0 ? 1.0f : 0.3f) * wave[(size_t)i]);

    auto chunk = std::make_unique<vantor::Cascade::ChunkMeters>();
    auto run = [&](bool chunked)
    {
        // No viewer is registered here and frames are still expected, so these direct calls do not
        // depend on one.
        auto taps = std::make_unique<vantor::AnalyzerFrames>();
        taps->prepare(48000.0, block);
        for (int b = 0; b < 2; ++b)
        {
            const vantor::Cascade::SampleMeters* blockMeters = meters.data() + b * block;
            // Both variants keep the same order for each block: input levels, block start, taps
            // for every sample, block meters, then frames.
            taps->recordInputLevels(signal, 2, 2);
            taps->beginBlock(block, 3, 3);
            // The lengths run 1, 8, 15, 22, 29, 36, 11 and so on, so chunk edges fall at irregular
            // places. The last chunk is trimmed to the end of the block.
            if (chunked)
                for (int i = 0, length = 1; i < block; i += length, length = length % 32 + 7)
                {
                    const int count = std::min(length, block - i);
                    for (int t = 0; t < count; ++t)
                        chunk->setFrame(t, blockMeters[i + t]);
                    // The chunk object is reused and may hold older entries past count, so the
                    // count has to go along with it.
                    taps->tapChunk(*chunk, i, count, 2);
                }
            else
                for (int i = 0; i < block; ++i)
                    taps->tapSample(blockMeters[i], i, 2, true);
            taps->finishBlockMeters(2);
            taps->accumulateFrames(signal, 2, 2);
        }
        return taps;
    };
    const auto bySample = run(false);
    const auto byChunk = run(true);
    ASSERT_GT(bySample->frameSequence.load(), 0);
    EXPECT_EQ(byChunk->frameSequence.load(), bySample->frameSequence.load());
    // Two blocks of 800 fill two frames, so the sequence number can serve directly as the slot.
    // Comparing bytes is stricter than comparing floats: even 0 and -0 would differ.
    for (int f = 0; f < bySample->frameSequence.load(); ++f)
        EXPECT_EQ(std::memcmp(&byChunk->frameRing[(size_t)f], &bySample->frameRing[(size_t)f],
                              sizeof(vantor::AnalyzerFrame)),
                  0)
            << "frame " << f;
    // Shows that upward gain reached the frames; two runs full of zeros would also have matched.
    EXPECT_GT(bySample->frameRing[0].chainUpward, 0.0f);
    for (size_t c = 0; c < 2; ++c)
    {
        EXPECT_EQ(byChunk->inStartMeter[c].load(), bySample->inStartMeter[c].load());
        EXPECT_EQ(byChunk->inEndMeter[c].load(), bySample->inEndMeter[c].load());
    }
}

TEST(AnalyzerFrames, GainFiguresFollowWhicheverChannelIsLouder)
{
    // Unlinked stages on a signal in one channel only: the figures must come from that
    // channel, and mirror exactly when the other channel carries it.
    auto newestFor = [](int loudChannel)
    {
        VantorProcessor processor;
        processor.analyzerFrames.addViewer(); // as an open editor does
        for (auto prefix : {"start", "end"})
        {
            setParameter(processor, juce::String(prefix) + "Threshold", -40.0f);
            setParameter(processor, juce::String(prefix) + "Link", 0.0f);
        }
        processor.prepareToPlay(48000.0, 256);
        auto buffer = makeBuffer(processor, sine(9600, 1000.0, 48000.0, 0.7f));
        // Silences the other channel: 1 - 0 clears the right, 1 - 1 the left.
        buffer.clear(1 - loudChannel, 0, buffer.getNumSamples());
        juce::MidiBuffer midi;
        // 9600 is 37 blocks of 256 and one of 128, so the last view is shortened.
        for (int offset = 0; offset < buffer.getNumSamples(); offset += 256)
        {
            const int length = std::min(256, buffer.getNumSamples() - offset);
            juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset,
                                           length);
            processor.processBlock(block, midi);
        }
        // The lambda returns a copy of the frame. A reference would dangle, since the processor is
        // destroyed on return.
        return newestFrame(processor);
    };
    const auto left = newestFor(0);
    const auto right = newestFor(1);
    // The right channel must show real reduction first, as otherwise two silent results would
    // compare equal. The zero left input confirms that the signal was in one channel only.
    EXPECT_GT(right.chainDownward, 3.0f);
    EXPECT_GT(right.startDownward, 1.0f);
    EXPECT_GT(right.endDownward, 1.0f);
    EXPECT_EQ(right.inputL, 0.0f);
    EXPECT_EQ(right.chainDownward, left.chainDownward);
    EXPECT_EQ(right.cumulativeDownwardByStage, left.cumulativeDownwardByStage);
    EXPECT_EQ(right.startDownward, left.startDownward);
    EXPECT_EQ(right.endDownward, left.endDownward);
}

TEST(AnalyzerFrames, FramesAndOutputDoNotDependOnTheBlockSize)
{
    // Channels of different levels, compression in every stage, and trims, balance and
    // mid/side switched halfway (a block start for every size here): sample-by-sample
    // blocks, odd blocks and whole frames must give the same audio and the same frames.
    struct Case
    {
        const char* name;
        juce::AudioChannelSet layout;
        float quality; // 0 Normal, 1 High, 2 Ultra
        int stages;
        float endType;
        /** The detectors follow a stereo sidechain bus carrying its own signal. */
        bool external = false;
    };
    const Case cases[] = {
        {"one Pure stage", juce::AudioChannelSet::stereo(), 0.0f, 1, 0.0f},
        {"three stages, High", juce::AudioChannelSet::stereo(), 1.0f, 3, 1.0f},
        {"six Smash stages, Ultra", juce::AudioChannelSet::stereo(), 2.0f, 6, 6.0f},
        {"mono, two stages, Ultra", juce::AudioChannelSet::mono(), 2.0f, 2, 3.0f},
        {"six Smash stages, Ultra, external sidechain", juce::AudioChannelSet::stereo(), 2.0f, 6, 6.0f, true},
        {"three stages, external sidechain", juce::AudioChannelSet::stereo(), 0.0f, 3, 1.0f, true},
    };
    constexpr int length = 4800;
    // Every block size must divide this, or no block would start here and the switch would be
    // skipped: 2400 is 3 blocks of 800, 15 of 160 and 32 of 75. Check it when adding a size.
    constexpr int halfway = 2400;

    struct Run
    {
        juce::AudioBuffer<float> output;
        std::vector<vantor::AnalyzerFrame> frames;
    };
    auto run = [&](const Case& c, int blockSize)
    {
        VantorProcessor processor;
        processor.analyzerFrames.addViewer(); // as an open editor does
        EXPECT_TRUE(processor.setBusesLayout(makeLayout(
            c.layout, c.external ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled())));
        setParameter(processor, "scExternal", c.external ? 1.0f : 0.0f);
        setParameter(processor, "oversampling", c.quality);
        setParameter(processor, "stageCount", static_cast<float>(c.stages));
        setParameter(processor, "endType", c.endType);
        setParameter(processor, "startThreshold", -30.0f);
        setParameter(processor, "endThreshold", -30.0f);
        setParameter(processor, "startLink", 0.3f);
        processor.prepareToPlay(48000.0, blockSize);

        auto buffer = makeBuffer(processor, sine(length, 440.0, 48000.0, 0.6f));
        if (buffer.getNumChannels() > 1)
        {
            const auto right = sine(length, 1900.0, 48000.0, 0.8f);
            // The right channel swaps between peaks of 0.8 and 0.08 every 500 samples while the
            // left holds 0.6, so the louder channel keeps changing, also within a frame.
            for (int i = 0; i < length; ++i)
                buffer.setSample(1, i, i % 1000 < 500 ? right[(size_t)i] : 0.1f * right[(size_t)i]);
        }
        if (c.external)
        {
            // The key: bursts of a low tone, louder on one side.
            const auto key = sine(length, 90.0, 48000.0, 0.9f);
            // Channels 2 and 3 follow the stereo main pair. The first peaks at 0.9 and drops to
            // 0.045 every 800 samples; the other is half as loud.
            for (int keyChannel = 2; keyChannel < 4; ++keyChannel)
                for (int i = 0; i < length; ++i)
                    buffer.setSample(keyChannel, i,
                                     (i % 1600 < 800 ? 1.0f : 0.05f) * (keyChannel == 2 ? 1.0f : 0.5f) *
                                         key[(size_t)i]);
        }
        juce::MidiBuffer midi;
        for (int offset = 0; offset < length; offset += blockSize)
        {
            // The changes fall between two blocks, so every run applies them before the same
            // sample.
            if (offset == halfway)
            {
                setParameter(processor, "input", 3.0f);
                setParameter(processor, "output", -4.0f);
                setParameter(processor, "outputBalance", 0.5f);
                setParameter(processor, "stereoMode", 1.0f);
            }
            juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset,
                                           std::min(blockSize, length - offset));
            processor.processBlock(block, midi);
        }
        const auto& analyser = processor.analyzerFrames;
        // Reads from the start of the ring in order, which is right only while the count has not
        // passed the ring size; six frames are expected here.
        std::vector<vantor::AnalyzerFrame> frames(analyser.frameRing.begin(),
                                                  analyser.frameRing.begin() + analyser.frameSequence.load());
        return Run{buffer, frames};
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Blocks of 800 are exactly one frame each and serve as the reference for the other sizes.
        const auto whole = run(c, 800);
        ASSERT_EQ(whole.frames.size(), 6u);
        // Makes sure each case really compresses, as idle stages would agree at any block size.
        EXPECT_GT(whole.frames.back().chainDownward, 1.0f);
        for (int blockSize : {1, 75, 160})
        {
            const auto pieces = run(c, blockSize);
            ASSERT_EQ(pieces.frames.size(), whole.frames.size()) << "blocks of " << blockSize;
            for (size_t f = 0; f < whole.frames.size(); ++f)
                EXPECT_EQ(std::memcmp(&pieces.frames[f], &whole.frames[f], sizeof(vantor::AnalyzerFrame)), 0)
                    << "frame " << f << ", blocks of " << blockSize;
            // The layout counts main channels only, so with an external sidechain the key channels
            // are left out of the comparison.
            for (int ch = 0; ch < c.layout.size(); ++ch)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ(pieces.output.getSample(ch, i), whole.output.getSample(ch, i))
                        << "channel " << ch << " sample " << i << ", blocks of " << blockSize;
        }
    }
}
} // namespace
