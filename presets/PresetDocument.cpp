/*
 * Converts between a map of parameter values and the XML document that stores them. create builds
 * the tree, toText serialises it and parse checks a tree while reading it back, so both directions
 * share the tag names below. Stored values are normalised, and parse refuses a document that holds
 * one outside 0 to 1.
 */
#include "PresetDocument.h"

#include "NumberText.h"
#include "PresetMessages.h"

#include <cmath>

namespace vantor
{
namespace
{
const char* const rootTag = "VantorPreset";
const char* const parametersTag = "Parameters";
const char* const paramTag = "Param";

// Returns the first match among the direct children, or null; the element still belongs to parent.
const juce::XmlElement* findChildIgnoringCase(const juce::XmlElement& parent, const char* name)
{
    for (const auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase(name))
            return child;
    return nullptr;
}
} // namespace

std::unique_ptr<juce::XmlElement> PresetDocument::create(const ValueMap& values, int bandMask)
{
    auto document = std::make_unique<juce::XmlElement>(rootTag);
    document->setAttribute("schemaVersion", schemaVersion);
    document->setAttribute("scBandMask", bandMask);
    auto* parameters = document->createNewChildElement(parametersTag);
    for (const auto& [id, value] : values)
    {
        auto* param = parameters->createNewChildElement(paramTag);
        param->setAttribute("id", id);
        param->setAttribute("value", static_cast<double>(value)); // shortest round-trip text
    }
    return document;
}

juce::String PresetDocument::toText(const juce::XmlElement& document)
{
    return document.toString(juce::XmlElement::TextFormat());
}

juce::Result PresetDocument::parse(const juce::XmlElement* document, ValueMap& values, int& bandMask,
                                   int defaultMask)
{
    using namespace presetMessages;
    if (document == nullptr || !document->getTagName().equalsIgnoreCase(rootTag))
        return juce::Result::fail(notAPreset);

    if (!document->hasAttribute("schemaVersion"))
        return juce::Result::fail(incompatibleVersion);
    const int version = document->getIntAttribute("schemaVersion");
    // Both versions are read the same way from here on.
    if (version != 1 && version != 2)
        return juce::Result::fail(incompatibleVersion);

    bandMask = document->hasAttribute("scBandMask") ? document->getIntAttribute("scBandMask") : defaultMask;

    const auto* parameters = findChildIgnoringCase(*document, parametersTag);
    if (parameters == nullptr)
        return juce::Result::fail(noParameterData);

    // Cleared only after the checks above, so a document they refuse leaves the caller's map as it
    // was.
    values.clear();
    for (const auto* param : parameters->getChildIterator())
    {
        if (!param->getTagName().equalsIgnoreCase(paramTag))
            continue;
        const auto id = param->getStringAttribute("id");
        const auto value = param->hasAttribute("value") ? parseWholeNumber(param->getStringAttribute("value"))
                                                        : std::nullopt;
        // A NaN would pass both range comparisons, and from_chars accepts the text "nan", so
        // finiteness needs its own test. A value of 1.01 fails the whole document instead of being
        // clamped.
        if (id.isEmpty() || !value.has_value() || !std::isfinite(*value) || *value < 0.0 || *value > 1.0)
            return juce::Result::fail(invalidParameterData);
        // When an id occurs twice, the later value wins.
        values[id] = static_cast<float>(*value);
    }
    return juce::Result::ok();
}
} // namespace vantor
