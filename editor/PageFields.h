#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <optional>

namespace vantor::ui
{
// Readers for the fields of the page's messages. The page is outside input: a field
// counts only when it is present with the type the protocol gives it.

/** A finite JSON number (integer or floating); booleans and strings are not numbers. */
inline std::optional<double> numberField(const juce::var& payload, const char* name)
{
    const auto& value = payload[name];
    if (! (value.isInt() || value.isInt64() || value.isDouble()))
        return std::nullopt;
    const auto number = static_cast<double>(value);
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

/** A number read as an integer (truncated, kept within the int range). */
inline std::optional<int> intField(const juce::var& payload, const char* name)
{
    if (const auto number = numberField(payload, name))
        return static_cast<int>(juce::jlimit(-2147483648.0, 2147483647.0, *number));
    return std::nullopt;
}

inline std::optional<bool> boolField(const juce::var& payload, const char* name)
{
    const auto& value = payload[name];
    return value.isBool() ? std::optional<bool>(static_cast<bool>(value)) : std::nullopt;
}

inline std::optional<juce::String> stringField(const juce::var& payload, const char* name)
{
    const auto& value = payload[name];
    return value.isString() ? std::optional<juce::String>(value.toString()) : std::nullopt;
}
} // namespace vantor::ui
