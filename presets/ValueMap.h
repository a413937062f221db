#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace vantor
{
/** Parameter id -> normalised value (0..1), iterated in ascending id order. */
using ValueMap = std::map<juce::String, float>;
} // namespace vantor
