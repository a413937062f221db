/*
 * Chooses, steps through, saves and restores presets, and keeps the current path, name and dirty
 * mark in step with the preset store. Each operation talks to the store first and updates the
 * current preset after success, so a failed load or save leaves the old name and path in place.
 * Loads run with the applying-state flag set, which stops the resulting parameter changes from
 * counting as edits. Stepping ends in the same selection path as a direct choice.
 */
#include "UserState.h"

#include "FactoryPresetBank.h"
#include "PresetMessages.h"
#include "RangedParameters.h"

#include <cmath>

// The current preset: choosing, stepping, saving, and the factory bank.

namespace
{
juce::String toJuceString(std::string_view text)
{
    // The size is passed explicitly because a string_view need not end in a null character.
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

/** The display name of a relative preset path: its last component without extension. */
juce::String presetNameOf(const juce::String& relativePath)
{
    // For "Drums/Kick.v2.pap" this gives "Kick.v2": just the last extension is cut. A path without
    // a slash is used whole, so "Default.pap" gives "Default".
    return relativePath.fromLastOccurrenceOf("/", false, false).upToLastOccurrenceOf(".", false, false);
}
} // namespace

UserState::CurrentPreset UserState::currentPreset() const
{
    const juce::ScopedLock scope(lock);
    return {presetName, presetPath, presetDirty.load()};
}

void UserState::setCurrentPreset(const juce::String& path, bool dirty)
{
    const juce::ScopedLock scope(lock);
    presetPath = path;
    presetName = presetNameOf(path);
    presetDirty = dirty;
}

juce::Result UserState::loadWithoutMarkingDirty(const juce::String& relativePath)
{
    // The flag covers the load alone and drops before returning, whatever the result, so later
    // user edits are noticed again.
    applyingState = true;
    const auto result = presetStore->load(relativePath);
    applyingState = false;
    return result;
}

void UserState::writeFactoryPresetsAndLoadCurrent()
{
    auto result = juce::Result::ok();
    // With false, existing files are left as they are. The first failed write ends the loop and
    // also skips the load below.
    for (const auto& definition : vantor::factoryPresetBank())
        if (result = presetStore->writeFactoryPreset(definition, false); result.failed())
            break;

    if (result.wasOk())
        result = loadWithoutMarkingDirty(currentPreset().path);
    // After a failure the live settings cannot be taken to match the preset's file, so they are
    // marked as changed.
    if (result.failed())
        presetDirty = true;
}

juce::Result UserState::selectPreset(const juce::String& relativePath)
{
    if (const auto result = loadWithoutMarkingDirty(relativePath); result.failed())
        return result;
    // Reached after a successful load; the new preset starts clean.
    setCurrentPreset(relativePath, false);
    return juce::Result::ok();
}

juce::Result UserState::stepPreset(int direction)
{
    // The folder is scanned on each step, so files added or removed in the meantime are taken into
    // account.
    const auto list = presetStore->scan();
    if (list.empty())
        return juce::Result::fail(vantor::presetMessages::noPresetsFound);

    const auto current = currentPreset().path;
    const auto count = static_cast<long>(list.size());
    const long step = direction >= 0 ? 1 : -1;
    // Used when the current preset is not in the list: stepping forward starts at the first entry,
    // stepping back at the last. A direction of 0 counts as forward.
    long target = step > 0 ? 0 : count - 1;
    for (long i = 0; i < count; ++i)
    {
        if (list[static_cast<size_t>(i)].relativePath == current)
        {
            // Wraps at both ends. Adding count keeps the left side of % from going negative: with
            // 5 presets, stepping back from 0 gives (0 - 1 + 5) % 5 = 4.
            target = (i + step + count) % count;
            break;
        }
    }
    return selectPreset(list[static_cast<size_t>(target)].relativePath);
}

juce::Result UserState::savePreset()
{
    const auto result = presetStore->write(currentPreset().path, presetStore->currentOrDefaultValues(true),
                                           presetStore->currentMaskOrDefault());
    if (result.failed())
        return result;
    // Cleared after the write succeeded, so a failed save still shows unsaved changes.
    presetDirty = false;
    return juce::Result::ok();
}

juce::Result UserState::savePresetAs(const juce::String& relativePath)
{
    const auto result = presetStore->write(relativePath, presetStore->currentOrDefaultValues(true),
                                           presetStore->currentMaskOrDefault());
    if (result.failed())
        return result;
    setCurrentPreset(relativePath, false);
    return juce::Result::ok();
}

juce::Result UserState::restoreFactoryPresets()
{
    const auto current = currentPreset().path;
    bool currentIsFactory = false;
    for (const auto& definition : vantor::factoryPresetBank())
    {
        // Here true also overwrites existing files. A failure returns at once and leaves the dirty
        // mark as it was.
        if (const auto result = presetStore->writeFactoryPreset(definition, true); result.failed())
            return result;
        currentIsFactory = currentIsFactory || toJuceString(definition.path) == current;
    }
    if (! currentIsFactory)
        return juce::Result::ok();

    // The current preset is not reloaded: it is only compared with the file just written.
    const auto& membership = presetStore->getMembership();
    vantor::ValueMap values;
    int mask = membership.defaultMask;
    if (presetStore->read(current, values, mask).failed())
    {
        // Without a readable file there is nothing to compare with, so the preset counts as
        // changed, though the restore itself succeeded.
        presetDirty = true;
        return juce::Result::ok();
    }
    // A delegate without a currentMask callback is treated as having no mask difference.
    bool differs = membership.currentMask && membership.currentMask() != mask;
    for (auto* parameter : vantor::rangedParameters(processor))
    {
        if (differs)
            break;
        // Skipped as in parameterChanged(), where bypass does not mark the preset dirty either.
        if (parameter->getParameterID() == "bypass")
            continue;
        const auto found = values.find(parameter->getParameterID());
        // A parameter the file does not name is compared with its default value.
        const float stored = found != values.end() ? found->second : parameter->getDefaultValue();
        differs = std::abs(parameter->getValue() - stored) > 1.0e-6f;
    }
    // This can clear the mark as well as set it, for example when the live settings happen to
    // equal the restored file.
    presetDirty = differs;
    return juce::Result::ok();
}
