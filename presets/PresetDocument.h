#pragma once

#include "ValueMap.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace vantor
{
/** The ".pap" XML layout: a "VantorPreset" root with its schema version and band
    mask, and one "Param" per value under "Parameters". */
class PresetDocument
{
public:
    static constexpr int schemaVersion = 2;

    /** The document for values (written in map order) and bandMask. */
    static std::unique_ptr<juce::XmlElement> create(const ValueMap& values, int bandMask);

    /** The document's text as preset files carry it: XML declaration, CR LF line ends. */
    static juce::String toText(const juce::XmlElement& document);

    /** Validates a parsed document (null when the text was not XML) and fills values
        and bandMask. bandMask becomes defaultMask when the document has none; values
        read before an invalid "Param" stay in the map. Fails with the user-facing
        message of the first problem found. */
    static juce::Result parse(const juce::XmlElement* document, ValueMap& values, int& bandMask,
                              int defaultMask);
};
} // namespace vantor
