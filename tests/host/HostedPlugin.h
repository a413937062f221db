#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vantor::test
{
/** JUCE's VST3 or LV2 hosting, one format object per process and never destroyed:
    unloading a plug-in module while the threads it started still run would crash
    the test binary, not the plug-in. */
juce::AudioPluginFormat& formatNamed(const juce::String& name);

/** A fresh instance of the bundle's one plug-in, or null. The first instance of a
    format stays alive for the whole process, which keeps its module loaded. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin(const juce::String& formatName,
                                                      const juce::String& bundle, double rate = 48000.0,
                                                      int blockSize = 512);
} // namespace vantor::test
