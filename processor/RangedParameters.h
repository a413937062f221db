#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace vantor
{
/** The processor's ranged parameters, in the order the host sees them. */
inline std::vector<juce::RangedAudioParameter*> rangedParameters(const juce::AudioProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> parameters;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            parameters.push_back(ranged);
    return parameters;
}
} // namespace vantor
