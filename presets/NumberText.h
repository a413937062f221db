#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <optional>
#include <string>
#include <system_error>

namespace vantor
{
/** The number a whole text spells (surrounding spaces allowed), or nothing: JUCE's
    own conversions read "abc" or "0.5x" as numbers, which would hide bad input, and
    its reader overflows an int on a long exponent. std::from_chars is exact and
    ignores the locale; a number beyond a double's range counts as no number. */
inline std::optional<double> parseWholeNumber(const juce::String& text)
{
    const std::string trimmed = text.trim().toStdString();
    const char* first = trimmed.data();
    const char* const last = first + trimmed.size();
    // A leading plus, which from_chars leaves to its caller.
    if (last - first > 1 && first[0] == '+' && first[1] != '-')
        ++first;
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (first == last || error != std::errc() || end != last)
        return std::nullopt;
    return value;
}
} // namespace vantor
