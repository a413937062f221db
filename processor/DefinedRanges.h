#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vantor
{
/** A copy of range whose mappings give a defined value for any input: NaN becomes
    fallback (a plain value inside the range), an infinity the nearest end. A host with
    damaged automation can send either; JUCE's own mappings would pass a NaN on. */
juce::NormalisableRange<float> withDefinedValues(const juce::NormalisableRange<float>& range, float fallback);

/** A JUCE parameter class (int or choice, which build their ranges themselves) whose
    mappings go through withDefinedValues, with the default as the fallback. */
template <typename Base>
class DefinedParameter final : public Base
{
public:
    template <typename... Args>
    explicit DefinedParameter(float defaultPlain, Args&&... args)
        : Base(std::forward<Args>(args)...), definedRange(withDefinedValues(Base::getNormalisableRange(), defaultPlain))
    {
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return definedRange; }

private:
    juce::NormalisableRange<float> definedRange;
};
} // namespace vantor
