/*
 * Turns ID=VALUE texts into normalised parameter values and lists the parameters as a table. A
 * text is split at the equals sign, its id looked up, and its value read according to the
 * parameter's type as a choice, a switch or a number. These readers return the plain value, which
 * is converted to the 0 to 1 range only once it has been accepted. Applying a list takes two
 * passes, so that one bad entry changes nothing.
 */
#include "ParameterAssignments.h"

#include "NumberText.h"
#include "RangedParameters.h"

#include <cmath>

namespace vantor::render
{
namespace
{
juce::RangedAudioParameter* findParameter(juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : rangedParameters(processor))
        if (parameter->getParameterID() == id)
            return parameter;
    return nullptr;
}

juce::String choiceList(const juce::StringArray& choices) { return choices.joinIntoString(", "); }

std::optional<int> wholeNumber(const juce::String& text)
{
    const auto number = parseWholeNumber(text);
    // The floor test turns down fractions and NaN; the size limit turns down infinity and keeps
    // the cast below within the range of int.
    if (! number || *number != std::floor(*number) || std::abs(*number) > 1.0e9)
        return std::nullopt;
    return static_cast<int>(*number);
}

std::variant<float, ToolError> choiceValue(const juce::AudioParameterChoice& choice, const juce::String& id,
                                           const juce::String& text)
{
    // Texts are tried before indexes, so a choice whose text is a number can be named as shown:
    // with choices 2, 4 and 8, the value "2" picks index 0, not index 2.
    for (int i = 0; i < choice.choices.size(); ++i)
        if (choice.choices[i].equalsIgnoreCase(text.trim()))
            return static_cast<float>(i);
    if (const auto index = wholeNumber(text); index && *index >= 0 && *index < choice.choices.size())
        return static_cast<float>(*index);
    return settingError("bad value \"" + text + "\" for " + id + ": choose one of " + choiceList(choice.choices)
                        + " (or an index from 0 to " + juce::String(choice.choices.size() - 1) + ")");
}

std::variant<float, ToolError> switchValue(const juce::String& id, const juce::String& text)
{
    const auto word = text.trim().toLowerCase();
    if (word == "on" || word == "true" || word == "yes" || word == "1")
        return 1.0f;
    if (word == "off" || word == "false" || word == "no" || word == "0")
        return 0.0f;
    return settingError("bad value \"" + text + "\" for " + id + ": use on or off");
}

std::variant<float, ToolError> numericValue(const juce::RangedAudioParameter& parameter, const juce::String& id,
                                            const juce::String& text, bool wholeOnly)
{
    const auto range = parameter.getNormalisableRange();
    const auto rangeText = plainNumber(range.start) + " to " + plainNumber(range.end);
    const auto number = parseWholeNumber(text);
    // NaN must be caught here, because both range comparisons below would be false for it and let
    // it through.
    if (! number || ! std::isfinite(*number) || (wholeOnly && *number != std::floor(*number)))
        return settingError("bad value \"" + text + "\" for " + id + ": expected "
                            + (wholeOnly ? "a whole number" : "a number") + " from " + rangeText);
    // Both ends of the range are allowed. A value outside is reported rather than clamped, so a
    // typing slip does not quietly become the nearest limit.
    if (*number < range.start || *number > range.end)
        return settingError(id + "=" + text.trim() + " is out of range: " + rangeText);
    return static_cast<float>(*number);
}

std::variant<float, ToolError> plainValueFor(const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto id = parameter.getParameterID();
    // The type decides how the text is read, so the choice and switch tests must come before the
    // numeric fallback, which would accept only numbers.
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&parameter))
        return choiceValue(*choice, id, text);
    if (dynamic_cast<const juce::AudioParameterBool*>(&parameter) != nullptr)
        return switchValue(id, text);
    return numericValue(parameter, id, text, dynamic_cast<const juce::AudioParameterInt*>(&parameter) != nullptr);
}

juce::String rangeDescription(const juce::RangedAudioParameter& parameter)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&parameter))
        return "choice: " + choice->choices.joinIntoString(" | ");
    if (dynamic_cast<const juce::AudioParameterBool*>(&parameter) != nullptr)
        return "switch: off | on";
    const auto range = parameter.getNormalisableRange();
    return plainNumber(range.start) + " to " + plainNumber(range.end);
}

juce::String defaultDescription(const juce::RangedAudioParameter& parameter)
{
    // The default comes normalised, from 0 to 1. Choices and switches show it as their text, other
    // parameters in their own units.
    const float normalised = parameter.getDefaultValue();
    if (dynamic_cast<const juce::AudioParameterChoice*>(&parameter) != nullptr
        || dynamic_cast<const juce::AudioParameterBool*>(&parameter) != nullptr)
        return parameter.getText(normalised, 64);
    return plainNumber(parameter.convertFrom0to1(normalised));
}
} // namespace

juce::String plainNumber(double value)
{
    auto text = juce::String(value, 4);
    // Zeros go first and the point second, in separate steps: "100.0000" becomes "100." and then
    // "100". Trimming both characters at once would leave "1".
    if (text.containsChar('.'))
        text = text.trimCharactersAtEnd("0").trimCharactersAtEnd(".");
    // A tiny negative value such as -0.00001 rounds to "-0.0000" and would otherwise print as
    // "-0".
    return text == "-0" ? juce::String("0") : text;
}

std::variant<ParameterAssignment, ToolError> parseAssignment(juce::AudioProcessor& processor, const juce::String& text)
{
    if (! text.containsChar('='))
        return usageError("--set needs ID=VALUE, got \"" + text + "\"");
    // Only the first equals sign splits the text, so the value may contain more of them. Spaces
    // around the id are dropped, but its case must match.
    const auto id = text.upToFirstOccurrenceOf("=", false, false).trim();
    const auto valueText = text.fromFirstOccurrenceOf("=", false, false);

    auto* parameter = findParameter(processor, id);
    if (parameter == nullptr)
        return settingError("unknown parameter \"" + id + "\" (see --list-params)");

    const auto plain = plainValueFor(*parameter, valueText);
    if (const auto* error = std::get_if<ToolError>(&plain))
        return *error;
    return ParameterAssignment{parameter, parameter->convertTo0to1(std::get<float>(plain))};
}

MaybeError applyAssignments(juce::AudioProcessor& processor, const juce::StringArray& assignments)
{
    // Nothing is set until the whole list has been read, so an error in the third entry leaves the
    // processor as it was before the first.
    std::vector<ParameterAssignment> parsed;
    for (const auto& text : assignments)
    {
        auto result = parseAssignment(processor, text);
        if (const auto* error = std::get_if<ToolError>(&result))
            return *error;
        parsed.push_back(std::get<ParameterAssignment>(result));
    }
    // List order matters when an id appears twice: the later value is set last and stays.
    for (const auto& assignment : parsed)
        assignment.parameter->setValueNotifyingHost(assignment.normalisedValue);
    return std::nullopt;
}

juce::String describeParameters(juce::AudioProcessor& processor)
{
    // A column is at least its width and always ends in a space, so long texts stay apart.
    auto cell = [](const juce::String& value, int width) { return value.paddedRight(' ', width - 1) + " "; };
    juce::String text;
    text << cell("ID", 16) << cell("NAME", 22) << cell("DEFAULT", 12) << "RANGE\n";
    for (auto* parameter : rangedParameters(processor))
        text << cell(parameter->getParameterID(), 16) << cell(parameter->getName(64), 22)
             << cell(defaultDescription(*parameter), 12) << rangeDescription(*parameter) << "\n";
    return text;
}
} // namespace vantor::render
