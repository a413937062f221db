#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vantor
{
/** Ratio range 1..100: each quarter of the normalised range covers one of the
    anchor intervals 1-2, 2-4, 4-8, 8-100 logarithmically. */
juce::NormalisableRange<float> makeRatioRange();

/** Attack range 0.01..200 ms: the lower half covers 0.01-10 ms, the upper half
    10-200 ms, each logarithmically. */
juce::NormalisableRange<float> makeAttackRange();

/** "×1", "×1.2", "×4": drive 0..1 shown as a multiplier of 4·drive. */
juce::String driveToText(float value);

/** "even", or the two channel weights such as "100% | 50%". */
juce::String focusToText(float value);

/** "0 ms", "-2.5 ms", "1 ms". */
juce::String lookToText(float value);

/** Reads "3,5 ms ahead", "2 behind", "-1.25ms" and the like; negative is
    ahead. Unreadable text gives 0. Does not clamp. */
float lookFromText(const juce::String& text);
} // namespace vantor
