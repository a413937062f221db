#pragma once

#include "EditHistory.h"
#include "PresetStore.h"
#include "ValueMap.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

/** Everything of one plug-in instance that the user, not the audio, owns: the
    undo/redo history and the A/B comparison slots, the current preset and its dirty
    mark, the preset store, the live sidechain band mask, and the machine-wide
    settings (remembered editor size and zoom, analyser range).

    Threading rule: one lock guards every field of this class. The host saves and
    restores state on a thread of its own while the page's undo, A/B and preset
    actions run on the message thread; both come through this class, and each public
    call holds the lock only while it reads or writes these fields. It never holds the
    lock while it sets a parameter or calls the host (a parameter change calls back
    into the host and into listeners, so holding a lock there could deadlock against
    a host that holds its own). The audio thread never takes the lock: it reads only
    scBandMask(), an atomic. The dirty mark and the applying-state flag are atomics
    too, because parameterChanged() runs on whatever thread changes a parameter. */
class UserState
{
public:
    /** One undo/redo snapshot: every parameter's normalised value, the comparison
        slots, the band mask and the current preset. */
    struct HistoryState
    {
        vantor::ValueMap parameters;
        std::array<vantor::ValueMap, 2> slotValues;
        std::array<int, 2> slotBandMasks{3, 3};
        int scBandMask = 3;
        bool slotB = false;
        juce::String presetName;
        juce::String presetPath;
        bool presetDirty = false;
    };

    using History = vantor::EditHistory<HistoryState, 100>;

    struct CurrentPreset
    {
        juce::String name;
        juce::String path;
        bool dirty = false;
    };

    /** The remembered editor zoom and size. */
    struct EditorSize
    {
        float scale = 1.0f;
        int width = 1000;
        int height = 500;
    };

    /** presetFolder and settingsFile are where the presets and the machine-wide
        settings live (the user's folders in the plug-in, temporary ones in tests). */
    UserState(juce::AudioProcessor& processor, const juce::File& presetFolder, juce::File settingsFile);

    /** Writes the missing factory presets, loads the current preset, fills both
        comparison slots and reads the settings file. Called once, at construction of
        the processor, before its parameter listeners are registered. */
    void startUp();

    /** The processor's parameter listener: any change but "bypass" marks the preset
        dirty unless a state is being applied. Any thread. */
    void parameterChanged(const juce::String& parameterId);

    //==============================================================================
    // History and comparison slots (message thread)
    HistoryState captureHistoryState() const;
    void applyHistoryState(const HistoryState& state);

    /** Brackets one undoable edit; nested begins join the edit already open. */
    void beginUiEdit();
    void endUiEdit();
    void undoUiEdit();
    void redoUiEdit();
    const History& history() const { return editHistory; }

    /** Comparison slots: 0 is A, 1 is B. */
    void abCapture(int slot);
    void abSelect(bool b);
    void abCopy();
    bool isSlotBActive() const;
    std::array<vantor::ValueMap, 2> slotValues() const;
    std::array<int, 2> slotBandMasks() const;

    //==============================================================================
    // Sidechain band mask
    /** Lock-free; the audio thread reads it every block. */
    int scBandMask() const { return bandMask.load(std::memory_order_relaxed); }
    /** Stores the low 6 bits; a change marks the preset dirty unless a state is
        being applied. */
    void setScBandMask(int mask);

    //==============================================================================
    // Presets (message thread)
    vantor::PresetStore& presets() { return *presetStore; }
    const vantor::PresetStore& presets() const { return *presetStore; }

    CurrentPreset currentPreset() const;
    bool isPresetDirty() const { return presetDirty.load(); }
    void setPresetDirty(bool dirty) { presetDirty = dirty; }
    /** Makes path the current preset, named after its file, with the given dirty mark. */
    void setCurrentPreset(const juce::String& path, bool dirty);

    juce::Result selectPreset(const juce::String& relativePath);
    juce::Result stepPreset(int direction);
    juce::Result savePreset();
    /** Writes the live settings to relativePath and makes it the current, clean preset. */
    juce::Result savePresetAs(const juce::String& relativePath);
    /** Rewrites every factory preset and re-evaluates the dirty mark when the current
        preset is one of them. */
    juce::Result restoreFactoryPresets();

    //==============================================================================
    // Machine-wide settings
    const juce::File& globalSettingsFile() const { return settingsFile; }
    void loadGlobalSettings();
    void saveGlobalSettings();

    int analyzerRangeDb() const;
    /** Normalises the range to 12, 24 or 48; saves the settings when it changed. */
    void setAnalyzerRangeDb(int db);

    EditorSize editorSize() const;
    /** Stores the size and zoom (zoom clamped to 0.75..1.5), saving the settings once
        for each value that changed; a zoom change within 0.001 is not stored. */
    void rememberEditorSize(int width, int height, float scale);

    //==============================================================================
    // The host's state block (any thread the host uses)
    /** Adds the band mask, the slots, the current preset and the editor records to
        the parameter tree's copy. */
    void appendTo(juce::ValueTree& tree) const;

    /** Restores from a state tree: empties the history, takes the preset record and
        the slots out of the tree, re-reads the settings file, then calls
        replaceParameters with what is left of the tree (no lock held) and finally
        sets the current preset as the project stored it. */
    void restoreFrom(juce::ValueTree tree, const std::function<void(juce::ValueTree)>& replaceParameters);

private:
    void writeFactoryPresetsAndLoadCurrent();
    /** load() on the store with the applying-state flag set. */
    juce::Result loadWithoutMarkingDirty(const juce::String& relativePath);
    void setBandMaskLocked(int mask);
    vantor::ValueMap captureSlotValues() const;

    juce::AudioProcessor& processor;
    const juce::File settingsFile;

    mutable juce::CriticalSection lock;

    std::atomic<bool> applyingState{false};
    std::unique_ptr<vantor::PresetStore> presetStore;
    juce::String presetPath{"Default.pap"};
    juce::String presetName{"Default"};
    std::atomic<bool> presetDirty{false};
    int rangeDb = 24;
    EditorSize editor;
    std::array<vantor::ValueMap, 2> slots;
    std::array<int, 2> slotMasks{3, 3};
    bool slotB = false;
    std::atomic<int> bandMask{3};
    History editHistory;

    JUCE_DECLARE_NON_COPYABLE(UserState)
};
