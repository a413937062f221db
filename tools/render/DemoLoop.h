#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantor::render
{
/** The demo's source: a drum loop (kick, snare, hats) and a bass line at 120 BPM,
    stereo, peaking at -1 dBFS. The same every time: its noise has a fixed seed. */
juce::AudioBuffer<float> synthesiseDemoLoop(double sampleRate, int bars);
} // namespace vantor::render
