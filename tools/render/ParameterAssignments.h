#pragma once

#include "ToolError.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <variant>

namespace vantor::render
{
/** One "--set ID=VALUE" resolved against the processor's parameters. */
struct ParameterAssignment
{
    juce::RangedAudioParameter* parameter = nullptr;
    float normalisedValue = 0.0f;
};

/** Reads "ID=VALUE": VALUE is a plain value in the parameter's own units (dB, ms, Hz,
    a ratio), a choice by its text or index, or a switch as on/off, true/false, 1/0.
    Unknown ids, unreadable values and values outside the range are errors. */
std::variant<ParameterAssignment, ToolError> parseAssignment(juce::AudioProcessor& processor,
                                                             const juce::String& text);

/** Parses every assignment first, then applies them in order, as the host would. */
MaybeError applyAssignments(juce::AudioProcessor& processor, const juce::StringArray& assignments);

/** --list-params: one line per parameter with its id, name, range or choices and default. */
juce::String describeParameters(juce::AudioProcessor& processor);

/** A plain number without trailing zeros: 4, 0.25, -2.5. */
juce::String plainNumber(double value);
} // namespace vantor::render
