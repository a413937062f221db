#pragma once

#include "HostedPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace vantor::test
{
enum class Format
{
    vst3,
    lv2
};

/** The built VST3 or LV2 loaded through JUCE's hosting, as a DAW would load it, with
    the few calls the fault tests make. */
class HostedPlugin
{
public:
    explicit HostedPlugin(double rate = 48000.0, int blockSize = 512, Format kind = Format::vst3)
        : instance(kind == Format::vst3 ? loadPlugin("VST3", VANTOR_VST3_BUNDLE, rate, blockSize)
                                        : loadPlugin("LV2", VANTOR_LV2_BUNDLE, rate, blockSize))
    {
    }

    juce::AudioPluginInstance& operator*() const { return *instance; }
    juce::AudioPluginInstance* operator->() const { return instance.get(); }
    bool loaded() const { return instance != nullptr; }

    juce::AudioProcessorParameter& parameter(const juce::String& name) const
    {
        for (auto* p : instance->getParameters())
            if (p->getName(100) == name)
                return *p;
        ADD_FAILURE() << "no parameter " << name;
        static juce::AudioParameterFloat missing{juce::ParameterID{"missing", 1}, "missing", 0.0f, 1.0f, 0.0f};
        return missing;
    }

    void set(const juce::String& name, float normalised) const { parameter(name).setValueNotifyingHost(normalised); }

    /** Runs signal (every main input channel the same, the sidechain silent) through the
        plug-in in blocks of blockSize and returns every channel of the result. */
    juce::AudioBuffer<float> process(const std::vector<float>& signal, int blockSize = 512) const
    {
        const int channels = std::max(instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer(channels, static_cast<int>(signal.size()));
        buffer.clear();
        for (int c = 0; c < instance->getMainBusNumInputChannels(); ++c)
            buffer.copyFrom(c, 0, signal.data(), static_cast<int>(signal.size()));
        processInPlace(buffer, blockSize);
        return buffer;
    }

    void processInPlace(juce::AudioBuffer<float>& buffer, int blockSize = 512) const
    {
        juce::MidiBuffer midi;
        for (int offset = 0; offset < buffer.getNumSamples(); offset += blockSize)
        {
            juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset,
                                          std::min(blockSize, buffer.getNumSamples() - offset));
            instance->processBlock(view, midi);
        }
    }

private:
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

/** White noise, the same for a seed. */
inline std::vector<float> noise(int length, float amplitude = 0.25f, juce::int64 seed = 1)
{
    juce::Random random(seed);
    std::vector<float> out(static_cast<size_t>(length));
    for (auto& x : out)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return out;
}
} // namespace vantor::test
