/*
 * Drives the whole processor as a host would: bus layouts, block sizes, bypass, balance, latency,
 * allocations and calls from an audio thread. Typically a test sets parameters, calls
 * prepareToPlay, sends a signal through in blocks and compares samples. The order matters: values
 * set before prepareToPlay are settled when audio starts, while later changes glide in, and
 * several tests rely on one or the other. The last tests change parameters on a second thread and
 * check that this neither allocates nor calls the host there.
 */
#include "AllocationCounter.h"
#include "MessageLoop.h"
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace
{
using namespace vantor::test;
using juce::AudioChannelSet;

TEST(ProcessorFrame, AcceptsEqualMonoOrStereoMainBusesWithAnySidechain)
{
    VantorProcessor processor;
    struct LayoutCase
    {
        AudioChannelSet in, out, sidechain;
        bool accepted;
    };
    const std::vector<LayoutCase> cases = {
        {AudioChannelSet::mono(), AudioChannelSet::mono(), AudioChannelSet::disabled(), true},
        {AudioChannelSet::stereo(), AudioChannelSet::stereo(), AudioChannelSet::disabled(), true},
        {AudioChannelSet::stereo(), AudioChannelSet::stereo(), AudioChannelSet::mono(), true},
        {AudioChannelSet::mono(), AudioChannelSet::mono(), AudioChannelSet::stereo(), true},
        {AudioChannelSet::mono(), AudioChannelSet::stereo(), AudioChannelSet::disabled(), false},
        {AudioChannelSet::stereo(), AudioChannelSet::mono(), AudioChannelSet::stereo(), false},
        {AudioChannelSet::create5point1(), AudioChannelSet::create5point1(), AudioChannelSet::disabled(),
         false},
        {AudioChannelSet::stereo(), AudioChannelSet::stereo(), AudioChannelSet::create5point1(), false},
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        // Second input bus, after the main one. It is added even when disabled, because JUCE
        // rejects a layout whose bus count differs from the processor's.
        layout.inputBuses.add(c.sidechain);
        layout.outputBuses.add(c.out);
        // Only asks whether the layout would be accepted and does not apply it, so one processor
        // can serve the whole table.
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription() << " sc "
            << c.sidechain.getDescription();
    }
}

TEST(ProcessorFrame, LongBlocksEqualProcessingInPreparedBlocks)
{
    constexpr int maxBlock = 64;
    // 3 * 64 + 5 = 197 samples: three full prepared blocks and a remainder of 5, so an uneven last
    // piece is covered as well.
    const auto signal = sine(3 * maxBlock + 5, 440.0, 48000.0);

    VantorProcessor whole, pieces;
    for (auto* p : {&whole, &pieces})
    {
        // Prepared before the parameters change, otherwise they would start settled and there
        // would be no ramps to compare.
        p->prepareToPlay(48000.0, maxBlock);
        // Moving trims and balance make the ramps part of what must line up.
        setParameter(*p, "input", 6.0f);
        setParameter(*p, "outputBalance", 0.4f);
    }
    const auto a = processInBlocks(whole, signal, 3 * maxBlock + 5);
    const auto b = processInBlocks(pieces, signal, maxBlock);
    // Exact equality, not a tolerance: the ramps must continue across the inner block borders just
    // as they do across separate calls.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ(a.getSample(c, i), b.getSample(c, i)) << "channel " << c << " sample " << i;
}

TEST(ProcessorFrame, SettledBypassDelaysByTheReportedLatency)
{
    VantorProcessor processor;
    setParameter(processor, "stageCount", 1.0f);
    setParameter(processor, "startLook", -5.0f);
    setParameter(processor, "bypass", 1.0f);
    processor.prepareToPlay(48000.0, 512);
    // A look of -5 ms with a single stage: 0.005 * 48000 = 240 samples.
    ASSERT_EQ(processor.getLatencySamples(), 240);

    std::vector<float> impulse(1024, 0.0f);
    // With the delay of 240, the impulse at 10 must come out at 250, unchanged in level and with
    // pure zeros around it.
    impulse[10] = 1.0f;
    const auto out = processInBlocks(processor, impulse, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ(out.getSample(c, i), i == 250 ? 1.0f : 0.0f) << "channel " << c << " sample " << i;
}

TEST(ProcessorFrame, BypassCrossfadesOverFiveMillisecondsWithoutCombing)
{
    VantorProcessor processor;
    makeCascadeTransparent(processor);
    setParameter(processor, "output", -24.0f);
    processor.prepareToPlay(48000.0, 256);
    // On a constant signal the delayed and the undelayed input are equal once the delay has
    // filled, so only the gain of the two paths differs during the fade.
    const std::vector<float> steady(2048, 1.0f);
    processInBlocks(processor, steady, 256); // fill the dry delay

    setParameter(processor, "bypass", 1.0f);
    const auto out = processInBlocks(processor, std::vector<float>(512, 1.0f), 256);

    // Processed is the trimmed input, dry the delayed input: a straight line between them.
    const float processed = juce::Decibels::decibelsToGain(-24.0f);
    // 5 ms at 48000 Hz.
    const int length = 240;
    for (int i = 0; i < length; ++i)
    {
        // The fade moves on the first sample, with 1/240, and reaches exactly 1 at i = 239.
        // Halfway, at i = 119, m is 0.5 and the expected output is 0.5 + 0.5 * 0.0631 = 0.5315.
        const float m = static_cast<float>(i + 1) / static_cast<float>(length);
        ASSERT_NEAR(out.getSample(0, i), m + (1.0f - m) * processed, 1e-5f) << i;
    }
    // Past the fade the match is exact, so nothing of the processed path may remain. The other
    // channel is checked here.
    for (int i = length; i < 512; ++i)
        ASSERT_EQ(out.getSample(1, i), 1.0f) << i;
}

TEST(ProcessorFrame, BalanceAttenuatesOneChannelInLeftRightMode)
{
    VantorProcessor processor;
    makeCascadeTransparent(processor);
    setParameter(processor, "outputBalance", 0.5f);
    processor.prepareToPlay(48000.0, 128);
    const auto out = processInBlocks(processor, std::vector<float>(128, 0.8f), 128);
    // A balance of 0.5 scales the left channel by 1 - 0.5, so 0.8 becomes 0.4, and the right one
    // is not raised to make up for it.
    EXPECT_FLOAT_EQ(out.getSample(0, 100), 0.4f);
    EXPECT_FLOAT_EQ(out.getSample(1, 100), 0.8f);

    setParameter(processor, "outputBalance", -1.0f);
    // This change comes after prepareToPlay and glides in, so the check waits until sample 2000.
    const auto later = processInBlocks(processor, std::vector<float>(2048, 0.8f), 128);
    EXPECT_FLOAT_EQ(later.getSample(0, 2000), 0.8f);
    EXPECT_FLOAT_EQ(later.getSample(1, 2000), 0.0f);
}

TEST(ProcessorFrame, MonoLayoutProcessesOneChannelAndIgnoresBalance)
{
    VantorProcessor processor;
    ASSERT_TRUE(processor.setBusesLayout(makeLayout(AudioChannelSet::mono(), AudioChannelSet::disabled())));
    makeCascadeTransparent(processor);
    // In stereo this setting would silence the left channel; in mono the output must still be 0.25
    // times the 6 dB gain, about 0.499.
    setParameter(processor, "outputBalance", 1.0f);
    setParameter(processor, "output", 6.0f);
    processor.prepareToPlay(44100.0, 64);
    const auto out = processInBlocks(processor, std::vector<float>(64, 0.25f), 64);
    EXPECT_EQ(out.getNumChannels(), 1);
    EXPECT_NEAR(out.getSample(0, 10), 0.25f * juce::Decibels::decibelsToGain(6.0f), 1e-6f);
}

TEST(ProcessorFrame, UltraAddsTheOversamplerLatencyOnlyBelowDoubleRate)
{
    // Builds a new processor for each measurement, so no mode or rate carries over between them.
    auto latencyAt = [](double rate, float quality)
    {
        VantorProcessor processor;
        setParameter(processor, "startLook", -1.0f);
        setParameter(processor, "oversampling", quality);
        processor.prepareToPlay(rate, 512);
        return processor.getLatencySamples();
    };
    EXPECT_EQ(latencyAt(96000.0, 2.0f), latencyAt(96000.0, 1.0f));
    EXPECT_EQ(latencyAt(96000.0, 1.0f), 96 + 48); // start -1 ms to end 0 over three stages: 1 + 0.5 ms
    const int high = latencyAt(44100.0, 1.0f);
    const int ultra = latencyAt(44100.0, 2.0f);
    EXPECT_GT(ultra, high);

    // Switching the mode later updates the report at once.
    VantorProcessor processor;
    // startLook keeps its default here, unlike in the lambda, so the totals may differ. Only the
    // increase caused by the mode can be compared.
    processor.prepareToPlay(44100.0, 512);
    const int before = processor.getLatencySamples();
    setParameter(processor, "oversampling", 2.0f);
    EXPECT_EQ(processor.getLatencySamples() - before, ultra - high);
}

TEST(ProcessorFrame, ParameterChangesMarkThePresetDirtyExceptBypass)
{
    VantorProcessor processor;
    // Cleared by hand, so the next check depends on the bypass change alone.
    processor.userState().setPresetDirty(false);
    setParameter(processor, "bypass", 1.0f);
    EXPECT_FALSE(processor.userState().isPresetDirty());
    setParameter(processor, "startKnee", 3.0f);
    EXPECT_TRUE(processor.userState().isPresetDirty());
}

TEST(ProcessorFrame, ProcessBlockDoesNotAllocateAfterPrepare)
{
    for (auto main : {AudioChannelSet::mono(), AudioChannelSet::stereo()})
    {
        VantorProcessor processor;
        ASSERT_TRUE(processor.setBusesLayout(makeLayout(main, AudioChannelSet::stereo())));
        processor.prepareToPlay(48000.0, 256);
        // 1000 is longer than the prepared 256, so splitting an oversized block must do without
        // allocations too.
        for (int blockSize : {1, 17, 256, 1000})
        {
            // The buffer allocates, so it has to be built before the count starts.
            auto buffer = makeBuffer(processor, sine(blockSize, 1000.0, 48000.0));
            juce::MidiBuffer midi;
            vantor::test::ScopedAllocationCount allocations;
            processor.processBlock(buffer, midi);
            EXPECT_EQ(allocations.count(), 0u) << main.getDescription() << " block " << blockSize;
        }
    }
}
} // namespace

namespace
{
using namespace vantor::test;

TEST(ProcessorFrame, TheOneProgramHasAName)
{
    // Hosts list it (VST3's program list, the LV2 manifest's preset); an empty name fails validation.
    VantorProcessor processor;
    ASSERT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getProgramName(0), "Default");
}

TEST(ProcessorFrame, BlocksBeforeTheFirstPreparePassUntouched)
{
    VantorProcessor processor;
    // No prepareToPlay in this test: the samples must come back bit for bit.
    const auto signal = sine(300, 440.0, 48000.0);
    const auto out = processInBlocks(processor, signal, 300);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ(out.getSample(c, i), signal[static_cast<size_t>(i)]) << c << ", " << i;
}

/** Allocations made by a new processor's first parameter changes on an audio thread: to
    its listener directly, then to every parameter through JUCE's notification path, as a
    host's automation arrives. */
std::size_t allocationsOfFirstParameterChanges()
{
    VantorProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    // Built outside the thread because creating a juce::String allocates, which would be counted
    // against the processor.
    const juce::String knee("startKnee"), look("startLook"); // the ids as the tree passes them
    // Starts at 1, a failure, until the thread stores the real count.
    std::size_t allocations = 1;
    std::thread audio(
        [&]
        {
            const vantor::test::ScopedAllocationCount count;
            processor.parameterChanged(knee, 3.0f);
            processor.parameterChanged(look, -2.0f);
            // Jumps to the far end of the range, so each parameter really changes: 0.3 goes to 1,
            // 0.7 goes to 0.
            for (auto* parameter : processor.getParameters())
                parameter->setValueNotifyingHost(parameter->getValue() < 0.5f ? 1.0f : 0.0f);
            allocations = count.count();
        });
    // Must come before the return, since the thread refers to this function's locals.
    audio.join();
    return allocations;
}

TEST(ProcessorFrameDeathTest, TheFirstParameterChangesOnTheAudioThreadDoNotAllocate)
{
    // A fresh process: anything built on first use has not been built yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code alone carries the result; _Exit leaves at once without running destructors or
    // exit handlers.
    EXPECT_EXIT(std::_Exit(allocationsOfFirstParameterChanges() == 0 ? 0 : 1), testing::ExitedWithCode(0),
                "");
}

/** Records the threads the processor reports latency changes on. */
struct LatencyListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (!details.latencyChanged)
            return;
        ++reports;
        // Stays set after one report from another thread, so a single wrong call among many is
        // still seen at the end.
        offMessageThread = offMessageThread || !juce::MessageManager::existsAndIsCurrentThread();
    }
    // Atomic because callbacks may come from either thread while the test reads the values.
    std::atomic<int> reports{0};
    std::atomic<bool> offMessageThread{false};
};

TEST(ProcessorFrame, LatencyChangesFromTheAudioThreadReachTheHostFromTheMessageThread)
{
    VantorProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    LatencyListener host;
    // Added after the first prepare, so that one's report is not recorded.
    processor.addListener(&host);

    // Automation of every latency input on the audio thread while prepares run on this one.
    std::thread audio(
        [&processor]
        {
            for (int i = 0; i < 200; ++i)
            {
                setParameter(processor, "stageCount", static_cast<float>(1 + i % 6));
                setParameter(processor, "oversampling", static_cast<float>(i % 3));
                setParameter(processor, "startLook", -5.0f + 0.05f * static_cast<float>(i % 100));
            }
            // The last values decide the final latency, whatever order the two threads ran in.
            setParameter(processor, "stageCount", 2.0f);
            setParameter(processor, "oversampling", 0.0f);
            setParameter(processor, "startLook", -5.0f);
            setParameter(processor, "endLook", -2.0f);
        });
    // The last pass has i = 19, which is odd, so the rate ends at 48000; the sample counts below
    // rest on that.
    for (int i = 0; i < 20; ++i)
        processor.prepareToPlay(i % 2 == 0 ? 44100.0 : 48000.0, 512);
    audio.join();
    EXPECT_FALSE(host.offMessageThread.load());

    // Without another prepare, the message loop brings the host up to date.
    runMessageLoop(5 * vantor::LatencyReporter::kTickMs);
    // Two stages with looks of -5 and -2 ms at 48 samples per ms: 240 + 96 = 336.
    EXPECT_EQ(processor.getLatencySamples(), 240 + 96);
    EXPECT_FALSE(host.offMessageThread.load());
    // The listener is destroyed before the processor, being declared later, so it must be removed
    // or the processor would keep a dangling pointer.
    processor.removeListener(&host);
}
} // namespace
