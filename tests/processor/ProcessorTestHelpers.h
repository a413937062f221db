#pragma once

#include "PluginProcessor.h"

#include <vector>

namespace vantor::test
{
/** Sets a parameter by its plain value, as the host would, listeners included. */
inline void setParameter(VantorProcessor& processor, const juce::String& id, float plainValue)
{
    auto* p = processor.parameterTree.getParameter(id);
    p->setValueNotifyingHost(p->convertTo0to1(plainValue));
}

/** Both bookends fully dry: the cascade passes the signal unchanged, so a test sees
    only the frame around it (trims, balance, bypass). */
inline void makeCascadeTransparent(VantorProcessor& processor)
{
    setParameter(processor, "startMix", 0.0f);
    setParameter(processor, "endMix", 0.0f);
}

inline juce::AudioProcessor::BusesLayout makeLayout(const juce::AudioChannelSet& main,
                                                    const juce::AudioChannelSet& sidechain)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(main);
    layout.inputBuses.add(sidechain);
    layout.outputBuses.add(main);
    return layout;
}

/** A buffer of the processor's total channel count (main + sidechain), with the
    given signal in every main channel. */
inline juce::AudioBuffer<float> makeBuffer(const VantorProcessor& processor, const std::vector<float>& signal)
{
    const int channels =
        std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer(channels, static_cast<int>(signal.size()));
    buffer.clear();
    for (int c = 0; c < processor.getMainBusNumInputChannels(); ++c)
        for (size_t i = 0; i < signal.size(); ++i)
            buffer.setSample(c, static_cast<int>(i), signal[i]);
    return buffer;
}

/** Runs signal through the processor in blocks of at most blockSize samples. */
inline juce::AudioBuffer<float> processInBlocks(VantorProcessor& processor, const std::vector<float>& signal,
                                                int blockSize)
{
    auto buffer = makeBuffer(processor, signal);
    juce::MidiBuffer midi;
    for (int offset = 0; offset < buffer.getNumSamples(); offset += blockSize)
    {
        const int length = std::min(blockSize, buffer.getNumSamples() - offset);
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset,
                                      length);
        processor.processBlock(view, midi);
    }
    return buffer;
}

inline std::vector<float> sine(int length, double frequency, double sampleRate, float amplitude = 0.5f)
{
    std::vector<float> out(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        out[static_cast<size_t>(i)] =
            amplitude *
            static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate));
    return out;
}
} // namespace vantor::test
