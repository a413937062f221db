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

bool isFiniteNumber(const juce::var& value) { return std::isfinite(static_cast<double>(value)); }

/** A "value" that is not a finite number would reach the audio path as NaN or
    infinity, so such a parameter falls back to its default instead. */
void dropNonFiniteParameterValues(juce::ValueTree& tree)
{
    for (auto child : tree)
        if (child.hasProperty("value") && ! isFiniteNumber(child.getProperty("value")))
            child.removeProperty("value", nullptr);
}
} // namespace

void VantorProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto tree = parameterTree.copyState();
    tree.setProperty("scBandMask", scBandMask.load(), nullptr);

    juce::ValueTree ab("AB");
    ab.setProperty("slotB", slotB, nullptr);
    for (size_t n = 0; n < 2; ++n)
    {
        juce::ValueTree slot("slot" + juce::String(static_cast<int>(n)));
        for (const auto& [id, value] : slotValues[n])
            slot.setProperty(id, static_cast<double>(value), nullptr);
        slot.setProperty("scBandMask", slotBandMasks[n], nullptr);
        ab.appendChild(slot, nullptr);
    }
    tree.appendChild(ab, nullptr);

    juce::ValueTree preset("Preset");
    preset.setProperty("name", presetName, nullptr);
    preset.setProperty("path", presetPath, nullptr);
    preset.setProperty("dirty", presetDirty.load(), nullptr);
    tree.appendChild(preset, nullptr);

    juce::ValueTree analyzer("AnalyzerUi");
    analyzer.setProperty("rangeDb", analyzerRangeDb, nullptr);
    tree.appendChild(analyzer, nullptr);

    juce::ValueTree editor("EditorUi");
    editor.setProperty("scale", static_cast<double>(editorScale), nullptr);
    editor.setProperty("width", editorWidth, nullptr);
    editor.setProperty("height", editorHeight, nullptr);
    tree.appendChild(editor, nullptr);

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

    // The restored state is the new starting point of the history.
    history.clear();

    juce::String name = "Default", path = "Default.pap";
    bool dirty = false;
    if (auto preset = tree.getChildWithName("Preset"); preset.isValid())
    {
        name = preset.getProperty("name", "Default").toString();
        path = preset.getProperty("path", "Default.pap").toString();
        dirty = static_cast<bool>(preset.getProperty("dirty", false));
        tree.removeChild(preset, nullptr);
    }
    // The editor records are the machine's, not the project's: the settings file decides.
    for (const auto* record : {"AnalyzerUi", "EditorUi"})
        if (auto child = tree.getChildWithName(record); child.isValid())
            tree.removeChild(child, nullptr);
    loadGlobalSettings();

    if (auto ab = tree.getChildWithName("AB"); ab.isValid())
    {
        slotB = static_cast<bool>(ab.getProperty("slotB", false));
        for (size_t n = 0; n < 2; ++n)
        {
            slotValues[n].clear();
            const auto slot = ab.getChildWithName("slot" + juce::String(static_cast<int>(n)));
            slotBandMasks[n] = static_cast<int>(slot.getProperty("scBandMask", 3));
            for (int i = 0; i < slot.getNumProperties(); ++i)
            {
                const auto id = slot.getPropertyName(i);
                const auto value = slot.getProperty(id);
                if (id != juce::Identifier("scBandMask") && isFiniteNumber(value))
                    slotValues[n][id.toString()] = static_cast<float>(static_cast<double>(value));
            }
        }
        tree.removeChild(ab, nullptr);
    }

    scBandMask = static_cast<int>(tree.getProperty("scBandMask", 3)) & 0x3F;

    dropNonFiniteParameterValues(tree);
    parameterTree.replaceState(tree);

    presetPath = path;
    presetName = name;
    presetDirty = dirty;
}
