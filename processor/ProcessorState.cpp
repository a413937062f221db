#include "PluginProcessor.h"

#include "XmlGuard.h"

#include <cmath>

// The host's state block: the parameter tree's XML plus the band mask, the
// comparison slots, the current preset and the editor records, in JUCE's binary
// envelope.

namespace
{
constexpr juce::uint32 kEnvelopeMagic = 0x21324356;

/** The XML of a host block, or null. Screens the text before parsing it, since a
    project file can hold anything. */
std::unique_ptr<juce::XmlElement> readStateXml(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt(data) != kEnvelopeMagic)
        return nullptr;

    const auto declared = static_cast<juce::int64>(
        juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));
    const auto textBytes = std::min<juce::int64>(declared, sizeInBytes - 8);
    const auto* text = static_cast<const char*>(data) + 8;
    if (textBytes <= 0 || ! vantor::XmlGuard::isSafeToParse(text, static_cast<size_t>(textBytes)))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary(data, sizeInBytes);
}

/** A "value" that is not a finite number would reach the audio path as NaN or
    infinity, so such a parameter falls back to its default instead. */
void dropNonFiniteParameterValues(juce::ValueTree& tree)
{
    for (auto child : tree)
        if (child.hasProperty("value") && ! std::isfinite(static_cast<double>(child.getProperty("value"))))
            child.removeProperty("value", nullptr);
}
} // namespace

void VantorProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto tree = parameterTree.copyState();
    user->appendTo(tree);
    if (auto xml = tree.createXml())
        copyXmlToBinary(*xml, destData);
}

void VantorProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto xml = readStateXml(data, sizeInBytes);
    const auto type = parameterTree.state.getType();
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase(type.toString()))
        return;

    auto tree = juce::ValueTree::fromXml(*xml);
    if (! tree.hasType(type))
    {
        // The root's letter case may differ; the parameter tree expects its own type.
        juce::ValueTree renamed(type);
        renamed.copyPropertiesAndChildrenFrom(tree, nullptr);
        tree = renamed;
    }

    user->restoreFrom(tree, [this](juce::ValueTree parameters)
    {
        dropNonFiniteParameterValues(parameters);
        parameterTree.replaceState(parameters);
    });
}
