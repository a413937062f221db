#pragma once

#include "PresetScanner.h"
#include "ValueMap.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace vantor
{
struct FactoryPresetDefinition;

/** The user's preset folder: safe relative paths, atomic writes, validating reads,
    the sorted listing, and applying a preset to the processor's parameters. */
class PresetStore
{
public:
    /** How the store reads and sets the processor's sidechain band mask. */
    struct MembershipDelegate
    {
        std::function<int()> currentMask;
        std::function<void(int)> applyMask;
        int defaultMask = 3;
    };

    using Entry = PresetEntry;

    PresetStore(juce::AudioProcessor& processor, juce::File root, MembershipDelegate membership);

    /** The documents folder's "Brenlow/Presets/Vantor". */
    static juce::File defaultFolder();

    const juce::File& getRoot() const { return root; }
    const MembershipDelegate& getMembership() const { return membership; }

    /** The processor's band mask, or the default mask when the store cannot ask. */
    int currentMaskOrDefault() const;

    /** The file a relative preset path names, or File() when the path is refused
        (empty, not UTF-8, absolute, not ".pap", a dotted component, through a
        symbolic link, or resolving outside the folder). */
    juce::File fileFor(const juce::String& relativePath) const;

    /** Every parameter but "bypass": its current or its default normalised value. */
    ValueMap currentOrDefaultValues(bool current) const;

    /** Writes a preset through a temporary file, so an existing file is replaced
        whole or not at all. */
    juce::Result write(const juce::String& relativePath, const ValueMap& values, int bandMask) const;

    /** Reads and validates a preset; bandMask is left alone when the file has none. */
    juce::Result read(const juce::String& relativePath, ValueMap& values, int& bandMask) const;

    bool exists(const juce::String& relativePath) const;

    std::vector<Entry> scan() const;

    /** Sets every parameter but "bypass" from the preset (defaults for those it
        lacks) and applies its band mask; a failed read applies nothing. */
    juce::Result load(const juce::String& relativePath);

    /** Writes a factory preset; without overwrite an existing file is kept. */
    juce::Result writeFactoryPreset(const FactoryPresetDefinition& definition, bool overwrite) const;

private:
    std::vector<juce::RangedAudioParameter*> storedParameters() const;

    juce::AudioProcessor& processor;
    juce::File root;
    MembershipDelegate membership;
};
} // namespace vantor
