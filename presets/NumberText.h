#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vantor
{
/** The number a whole text spells (surrounding spaces allowed), or nothing: JUCE's
    own conversions read "abc" or "0.5x" as numbers, which would hide bad input. */
inline std::optional<double> parseWholeNumber(const juce::String& text)
{
    const auto start = text.getCharPointer().findEndOfWhitespace();
    auto end = start;
    const double value = juce::CharacterFunctions::readDoubleValue(end);
    if (end == start || !end.findEndOfWhitespace().isEmpty())
        return std::nullopt;
    return value;
}
} // namespace vantor
