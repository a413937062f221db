/*
 * Runs signals through whole processors and compares the outputs to find out which source drives
 * the compressor's detector. makeProcessor fixes layout, source and trim before preparing at 48
 * kHz, runWithKey puts a separate key beside the main signal, and rmsOfTail measures the end of
 * the result. Compared runs use processors of their own, because envelope and filter state would
 * carry over from one run to the next. The audition test compares the output with a standalone
 * equaliser instead.
 */
#include "ProcessorTestHelpers.h"

#include "SidechainEq.h"

#include <gtest/gtest.h>

namespace
{
using namespace vantor::test;
using juce::AudioChannelSet;

/** Main signal in channels 0-1, key in the sidechain bus's channels. */
juce::AudioBuffer<float> runWithKey(VantorProcessor& processor, const std::vector<float>& main,
                                    const std::vector<float>& key, int blockSize = 256)
{
    auto buffer = makeBuffer(processor, main);
    // makeBuffer leaves the channels beyond the main bus silent, and the key is written over them.
    // A disabled bus has no channels, so the loop then drops the key. The key must not be longer
    // than the main signal, which sets the buffer's length.
    const int firstKeyChannel = processor.getChannelIndexInProcessBlockBuffer(true, 1, 0);
    const int keyChannels = processor.getChannelCountOfBus(true, 1);
    for (int c = 0; c < keyChannels; ++c)
        buffer.copyFrom(firstKeyChannel + c, 0, key.data(), static_cast<int>(key.size()));

    juce::MidiBuffer midi;
    for (int offset = 0; offset < buffer.getNumSamples(); offset += blockSize)
    {
        // The view shares the buffer's memory, so the output replaces the input in place. The last
        // block may be shorter: 48000 samples in blocks of 256 end with one of 128.
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset,
                                      std::min(blockSize, buffer.getNumSamples() - offset));
        processor.processBlock(view, midi);
    }
    return buffer;
}

float rmsOfTail(const juce::AudioBuffer<float>& buffer, int channel, int tail)
{
    // tail must not exceed the buffer's length. The tests pass 4800 samples, the last 0.1 s at 48
    // kHz, which keeps the attack at the start out of the measurement.
    return buffer.getRMSLevel(channel, buffer.getNumSamples() - tail, tail);
}

std::unique_ptr<VantorProcessor> makeProcessor(AudioChannelSet sidechain, bool external, float trimDb = 0.0f)
{
    auto processor = std::make_unique<VantorProcessor>();
    EXPECT_TRUE(processor->setBusesLayout(makeLayout(AudioChannelSet::stereo(), sidechain)));
    setParameter(*processor, "scExternal", external ? 1.0f : 0.0f);
    setParameter(*processor, "scGain", trimDb);
    processor->prepareToPlay(48000.0, 256);
    return processor;
}

TEST(SidechainRouting, ALoudKeyCompressesAQuietSignalOnlyThroughAnEnabledBus)
{
    // An amplitude of 0.02 is about -34 dB and 0.9 about -1 dB, so strong gain reduction has to
    // come from the key and not from the main signal.
    const auto quiet = sine(48000, 440.0, 48000.0, 0.02f);
    const auto loudKey = sine(48000, 100.0, 48000.0, 0.9f);
    const std::vector<float> silentKey(48000, 0.0f);

    auto keyed = makeProcessor(AudioChannelSet::stereo(), true);
    auto unkeyed = makeProcessor(AudioChannelSet::stereo(), true);
    const float compressed = rmsOfTail(runWithKey(*keyed, quiet, loudKey), 0, 4800);
    const float open = rmsOfTail(runWithKey(*unkeyed, quiet, silentKey), 0, 4800);
    // Both runs share settings and main signal, so the ratio shows the effect of the key alone.
    // Below -10 dB means less than about 0.32 of the open level.
    EXPECT_LT(juce::Decibels::gainToDecibels(compressed / open), -10.0f);

    // A mono key feeds both detector channels.
    auto monoKey = makeProcessor(AudioChannelSet::mono(), true);
    const auto monoOut = runWithKey(*monoKey, quiet, loudKey);
    EXPECT_NEAR(rmsOfTail(monoOut, 0, 4800), compressed, compressed * 0.01f);
    EXPECT_NEAR(rmsOfTail(monoOut, 1, 4800), compressed, compressed * 0.01f);

    // "External" with the bus disabled is the internal sidechain.
    auto disabled = makeProcessor(AudioChannelSet::disabled(), true);
    auto internal = makeProcessor(AudioChannelSet::disabled(), false);
    // Neither processor has key channels, so loudKey reaches neither of them and the outputs have
    // to match exactly, not just closely.
    const auto a = runWithKey(*disabled, quiet, loudKey);
    const auto b = runWithKey(*internal, quiet, loudKey);
    for (int i = 0; i < a.getNumSamples(); i += 97)
        ASSERT_EQ(a.getSample(0, i), b.getSample(0, i)) << i;
}

TEST(SidechainRouting, TrimChangesDetectionOnlyWithTheExternalSidechain)
{
    const auto signal = sine(24000, 440.0, 48000.0, 0.3f);
    auto internalPlain = makeProcessor(AudioChannelSet::stereo(), false, 0.0f);
    auto internalTrimmed = makeProcessor(AudioChannelSet::stereo(), false, 12.0f);
    const auto a = runWithKey(*internalPlain, signal, signal);
    const auto b = runWithKey(*internalTrimmed, signal, signal);
    for (int i = 0; i < a.getNumSamples(); i += 101)
        ASSERT_EQ(a.getSample(0, i), b.getSample(0, i)) << i;

    // 12 dB is a factor of about 4, which lifts the key's peak from 0.3 to about 1.2. Main and key
    // carry the same sine in both runs, so only the trim can explain a lower output.
    auto externalPlain = makeProcessor(AudioChannelSet::stereo(), true, 0.0f);
    auto externalTrimmed = makeProcessor(AudioChannelSet::stereo(), true, 12.0f);
    const float plain = rmsOfTail(runWithKey(*externalPlain, signal, signal), 0, 4800);
    const float trimmed = rmsOfTail(runWithKey(*externalTrimmed, signal, signal), 0, 4800);
    EXPECT_LT(trimmed, plain * 0.8f); // a hotter key compresses harder
}

TEST(SidechainRouting, AuditionOutputsTheEqualisedSidechainSource)
{
    for (float stereoMode : {0.0f, 1.0f})
    {
        VantorProcessor processor;
        setParameter(processor, "scAudition", 1.0f);
        setParameter(processor, "stereoMode", stereoMode);
        setParameter(processor, "scBand1Bypass", 0.0f); // the 100 Hz, 12 dB/oct high-pass
        setParameter(processor, "input", 6.0f);
        processor.prepareToPlay(48000.0, 256);

        // 60 Hz lies below the high-pass corner, so audition passing its source through unfiltered
        // would not match. The 6 dB input trim roughly doubles the 0.25 amplitude, which shows
        // that the source is taken after the trim.
        const auto signal = sine(4096, 60.0, 48000.0, 0.25f);
        const auto out = processInBlocks(processor, signal, 256);

        // The same equaliser run on its own over the trimmed input.
        vantor::SidechainEq reference;
        reference.setSampleRate(48000.0);
        auto bands = vantor::kDefaultSidechainBands;
        bands[0].bypass = false;
        reference.apply(bands, 1.0f);
        const float gain = juce::Decibels::decibelsToGain(6.0f);
        SCOPED_TRACE(stereoMode);
        for (int i = 0; i < 4096; i += 61)
        {
            // The filter's output depends on the samples before it, so the reference must take in
            // the skipped ones too. After i = 0 the inner loop feeds samples 1 to 60 and the next
            // comparison is at 61. The last one is at 4087, where the bound ends the feed at 4095.
            const float expected = reference.process(signal[(size_t)i] * gain);
            // Only every 61st sample is compared: catch the reference up in between.
            for (int k = 1; k < 61 && i + k < 4096; ++k)
                reference.process(signal[(size_t)(i + k)] * gain);
            ASSERT_NEAR(out.getSample(0, i), expected, 1e-4f) << i;
            ASSERT_NEAR(out.getSample(1, i), expected, 1e-4f) << i;
        }
    }
}
} // namespace
