/*
 * Keeps the current preset's path, name and dirty flag in step with what the preset store loads
 * and writes. Stepping finds a neighbour in the scanned list and hands it to selectPreset, which
 * replaces the three fields only after a successful load. Loads run with applyingState raised,
 * because the store hands band masks back through setScBandMask, which would otherwise mark the
 * preset dirty. createPresetStore has to run first, as the other methods use presetStore without a
 * check.
 */
#include "PluginProcessor.h"

#include "FactoryPresetBank.h"
#include "PresetMessages.h"
#include "RangedParameters.h"

#include <cmath>

// The current preset: choosing, stepping, saving, and the factory bank.

namespace
{
juce::String toJuceString(std::string_view text)
{
    // The size is passed along because a string_view need not end in a null character.
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

/** The display name of a relative preset path: its last component without extension. */
juce::String presetNameOf(const juce::String& relativePath)
{
    // "Drums/Bus.v2.xml" gives "Bus.v2"; a path without a slash or a dot comes through unchanged.
    return relativePath.fromLastOccurrenceOf("/", false, false).upToLastOccurrenceOf(".", false, false);
}
} // namespace

void VantorProcessor::createPresetStore()
{
    vantor::PresetStore::MembershipDelegate membership;
    membership.currentMask = [this] { return scBandMask.load(); };
    // Going through setScBandMask limits the mask to six bits and leaves the dirty flag alone
    // while applyingState is set.
    membership.applyMask = [this](int mask) { setScBandMask(mask); };
    presetStore = std::make_unique<vantor::PresetStore>(*this, vantor::PresetStore::defaultFolder(), membership);
}

void VantorProcessor::writeFactoryPresetsAndLoadCurrent()
{
    auto result = juce::Result::ok();
    // The first failed write ends the loop, and the current preset is then not loaded.
    for (const auto& definition : vantor::factoryPresetBank())
        if (result = presetStore->writeFactoryPreset(definition, false); result.failed())
            break;

    if (result.wasOk())
    {
        applyingState = true;
        result = presetStore->load(presetPath);
        applyingState = false;
    }
    if (result.failed())
        presetDirty = true;
}

juce::Result VantorProcessor::selectPreset(const juce::String& relativePath)
{
    applyingState = true;
    const auto result = presetStore->load(relativePath);
    applyingState = false;
    // Returning here leaves the previous path, name and dirty flag in place.
    if (result.failed())
        return result;

    presetPath = relativePath;
    presetName = presetNameOf(relativePath);
    presetDirty = false;
    return juce::Result::ok();
}

juce::Result VantorProcessor::stepPreset(int direction)
{
    const auto list = presetStore->scan();
    if (list.empty())
        return juce::Result::fail(vantor::presetMessages::noPresetsFound);

    const auto count = static_cast<long>(list.size());
    const long step = direction >= 0 ? 1 : -1;
    // Used when the current preset is not in the list: forward starts at the first entry, backward
    // at the last.
    long target = step > 0 ? 0 : count - 1;
    for (long i = 0; i < count; ++i)
    {
        if (list[static_cast<size_t>(i)].relativePath == presetPath)
        {
            // Adding count keeps the remainder from going negative: in a list of 5, stepping back
            // from 0 gives (0 - 1 + 5) % 5 = 4.
            target = (i + step + count) % count;
            break;
        }
    }
    return selectPreset(list[static_cast<size_t>(target)].relativePath);
}

juce::Result VantorProcessor::savePreset()
{
    const auto result = presetStore->write(presetPath, presetStore->currentOrDefaultValues(true),
                                           presetStore->currentMaskOrDefault());
    if (result.failed())
        return result;
    presetDirty = false;
    return juce::Result::ok();
}

juce::Result VantorProcessor::restoreFactoryPresets()
{
    bool currentIsFactory = false;
    for (const auto& definition : vantor::factoryPresetBank())
    {
        if (const auto result = presetStore->writeFactoryPreset(definition, true); result.failed())
            return result;
        currentIsFactory = currentIsFactory || toJuceString(definition.path) == presetPath;
    }
    if (! currentIsFactory)
        return juce::Result::ok();

    // The current preset is not reloaded: it is only compared with the file just written.
    const auto& membership = presetStore->getMembership();
    vantor::ValueMap values;
    int mask = membership.defaultMask;
    if (presetStore->read(presetPath, values, mask).failed())
    {
        // The restore itself succeeded, so an unreadable current preset only counts as changed.
        presetDirty = true;
        return juce::Result::ok();
    }
    bool differs = membership.currentMask && membership.currentMask() != mask;
    for (auto* parameter : vantor::rangedParameters(*this))
    {
        if (differs)
            break;
        if (parameter->getParameterID() == "bypass")
            continue;
        const auto found = values.find(parameter->getParameterID());
        // A parameter the preset does not name is compared with its default.
        const float stored = found != values.end() ? found->second : parameter->getDefaultValue();
        differs = std::abs(parameter->getValue() - stored) > 1.0e-6f;
    }
    presetDirty = differs;
    return juce::Result::ok();
}
