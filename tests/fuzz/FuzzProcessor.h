#pragma once

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace vantor::fuzz
{
/** One processor for the whole fuzzing run, in a throwaway home folder (presets and
    settings are written below it), prepared as a host would. */
inline VantorProcessor& processor()
{
    static const bool homeSet = []
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantor-fuzz-home-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        setenv("HOME", pattern.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        return true;
    }();
    // Kept to the end of the process, never destroyed: JUCE's own shutdown list is a
    // function-level static created after this one, so it is gone by the time a static
    // initialiser's destructor would walk it.
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = []
    {
        auto* p = new VantorProcessor();
        p->prepareToPlay(48000.0, 512);
        return p;
    }();
    (void)homeSet;
    (void)gui;
    return *instance;
}

/** A block of audio through the processor: whatever the input did to the settings
    must leave processing intact. */
inline void processOneBlock(VantorProcessor& p)
{
    static juce::AudioBuffer<float> buffer(4, 512);
    juce::MidiBuffer midi;
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 512; ++i)
            buffer.setSample(c, i, 0.5f * std::sin(0.05f * static_cast<float>(i + c)));
    p.processBlock(buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            if (!std::isfinite(buffer.getSample(c, i)))
                std::abort();
}
} // namespace vantor::fuzz
