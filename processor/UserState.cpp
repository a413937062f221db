/*
 * Moves the user-owned state of one plug-in instance between the live parameters, two comparison
 * slots, the undo history and the host's saved tree. Live values are read from the parameters into
 * a snapshot or slot, and applying one pushes the stored values back through the host. The shared
 * fields are copied or replaced under the lock, while parameters are set outside it from a local
 * copy. Undo and project restore write the dirty mark last, because parameter callbacks may set it
 * on the way.
 */
#include "UserState.h"

#include "RangedParameters.h"

#include <cmath>

// Construction, the history and the comparison slots, the band mask and the
// state block's records.

namespace
{
/** Parameters a comparison slot leaves alone: they change latency or engage bypass,
    which a quick A/B comparison should not do. */
bool isKeptOutOfSlots(const juce::String& id)
{
    return id == "lookahead" || id == "oversampling" || id == "bypass";
}

// Filters values read from a project, so that a NaN or an infinity never enters a slot and from
// there a parameter.
bool isFiniteNumber(const juce::var& value) { return std::isfinite(static_cast<double>(value)); }

/** Sets the applying-state flag for one scope: parameter and mask changes made
    meanwhile do not mark the preset dirty. */
class ApplyingState
{
public:
    // The destructor stores false, not the earlier value, so two of these scopes must not overlap:
    // the inner one would end the outer one's protection.
    explicit ApplyingState(std::atomic<bool>& flagToSet) : flag(flagToSet) { flag = true; }
    ~ApplyingState() { flag = false; }

private:
    std::atomic<bool>& flag;
};
} // namespace

UserState::UserState(juce::AudioProcessor& owner, const juce::File& presetFolder, juce::File settings)
    : processor(owner), settingsFile(std::move(settings))
{
    vantor::PresetStore::MembershipDelegate membership;
    // Both callbacks capture this, which is why the store is owned here and the class cannot be
    // copied. Applying a mask goes through setScBandMask(), so it is trimmed to six bits and
    // respects the applying-state flag.
    membership.currentMask = [this] { return scBandMask(); };
    membership.applyMask = [this](int mask) { setScBandMask(mask); };
    presetStore = std::make_unique<vantor::PresetStore>(processor, presetFolder, membership);
}

void UserState::startUp()
{
    // The preset is loaded before the captures so that both slots start with its values; in the
    // other order they would hold whatever the parameters had before the load.
    writeFactoryPresetsAndLoadCurrent();
    abCapture(0);
    abCapture(1);
    loadGlobalSettings();
}

void UserState::parameterChanged(const juce::String& parameterId)
{
    if (! applyingState.load() && parameterId != "bypass")
        presetDirty = true;
}

//==============================================================================
UserState::HistoryState UserState::captureHistoryState() const
{
    HistoryState state;
    // The parameters are read before the lock is taken, so the lock covers nothing but this
    // class's own fields.
    for (auto* parameter : vantor::rangedParameters(processor))
        state.parameters[parameter->getParameterID()] = parameter->getValue();

    const juce::ScopedLock scope(lock);
    state.slotValues = slots;
    state.slotBandMasks = slotMasks;
    state.scBandMask = bandMask.load();
    state.slotB = slotB;
    state.presetName = presetName;
    state.presetPath = presetPath;
    state.presetDirty = presetDirty.load();
    return state;
}

void UserState::applyHistoryState(const HistoryState& state)
{
    {
        // This scope closes before the lock is taken below. While it is open, parameterChanged()
        // ignores the changes made here.
        const ApplyingState applying(applyingState);
        for (auto* parameter : vantor::rangedParameters(processor))
        {
            // A parameter missing from the snapshot keeps its value, and one already within 1.0e-7
            // is skipped, so the host sees gestures just for parameters that really move.
            const auto found = state.parameters.find(parameter->getParameterID());
            if (found == state.parameters.end() || std::abs(parameter->getValue() - found->second) <= 1.0e-7f)
                continue;
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost(found->second);
            parameter->endChangeGesture();
        }
        // Stored directly, without setScBandMask(), because the snapshot brings its own dirty
        // mark. The AND keeps the low six bits: 0x47 becomes 0x07.
        bandMask = state.scBandMask & 0x3F;
    }

    // The slots, the preset's name and path and the dirty mark come back together, after the
    // parameters, so the mark ends up as it was when the snapshot was taken.
    const juce::ScopedLock scope(lock);
    slots = state.slotValues;
    slotMasks = state.slotBandMasks;
    slotB = state.slotB;
    presetPath = state.presetPath;
    presetName = state.presetName;
    presetDirty = state.presetDirty;
}

void UserState::beginUiEdit() { editHistory.begin(captureHistoryState()); }

void UserState::endUiEdit()
{
    // Capturing costs a full snapshot, so skip it when no edit is open.
    if (editHistory.isEditOpen())
        editHistory.end(captureHistoryState());
}

void UserState::undoUiEdit()
{
    // An empty result means there is no step to take, and the live state stays untouched.
    if (const auto state = editHistory.undo())
        applyHistoryState(*state);
}

void UserState::redoUiEdit()
{
    if (const auto state = editHistory.redo())
        applyHistoryState(*state);
}

//==============================================================================
vantor::ValueMap UserState::captureSlotValues() const
{
    vantor::ValueMap values;
    for (auto* parameter : vantor::rangedParameters(processor))
        if (! isKeptOutOfSlots(parameter->getParameterID()))
            values[parameter->getParameterID()] = parameter->getValue();
    return values;
}

void UserState::abCapture(int slot)
{
    // Collected before locking, then moved in, so the lock is held just for the swap.
    auto values = captureSlotValues();
    const juce::ScopedLock scope(lock);
    // The AND with 1 keeps the index inside the two-element array for any argument: 2 selects slot
    // 0 and 3 selects slot 1.
    slots[static_cast<size_t>(slot & 1)] = std::move(values);
    slotMasks[static_cast<size_t>(slot & 1)] = bandMask.load();
}

void UserState::abSelect(bool b)
{
    // Needed for correctness, not just speed: without it, choosing the active slot again would
    // overwrite the other slot with the live settings.
    if (b == isSlotBActive())
        return;

    // Saves the live settings into the slot being left, so edits made there survive the switch.
    // Going to B (b is true) stores into slot 0.
    abCapture(b ? 0 : 1);
    vantor::ValueMap values;
    int mask = 3;
    {
        // Takes a private copy of the target slot so that the parameters below can be set with the
        // lock released.
        const juce::ScopedLock scope(lock);
        slotB = b;
        values = slots[b ? 1 : 0];
        mask = slotMasks[b ? 1 : 0];
    }

    // No applying-state scope is open here, so a slot whose values differ from the live ones marks
    // the preset dirty through the parameter listener.
    for (auto* parameter : vantor::rangedParameters(processor))
    {
        // A slot read from a project could still name one of the kept parameters.
        const auto found = values.find(parameter->getParameterID());
        if (found == values.end() || isKeptOutOfSlots(found->first))
            continue;
        // Re-setting a skewed parameter to its own value can move it by a rounding step,
        // which would mark the preset dirty after a plain copy and switch.
        if (std::abs(parameter->getValue() - found->second) > 1.0e-7f)
            parameter->setValueNotifyingHost(found->second);
    }
    setScBandMask(mask);
}

void UserState::abCopy()
{
    // The active slot is refreshed first because edits since the last switch exist only in the
    // live parameters. Afterwards both slots match, so a switch straight after the copy changes
    // nothing.
    const size_t active = isSlotBActive() ? 1 : 0;
    abCapture(static_cast<int>(active));
    const juce::ScopedLock scope(lock);
    slots[1 - active] = slots[active];
    slotMasks[1 - active] = slotMasks[active];
}

bool UserState::isSlotBActive() const
{
    const juce::ScopedLock scope(lock);
    return slotB;
}

std::array<vantor::ValueMap, 2> UserState::slotValues() const
{
    const juce::ScopedLock scope(lock);
    return slots;
}

std::array<int, 2> UserState::slotBandMasks() const
{
    const juce::ScopedLock scope(lock);
    return slotMasks;
}

void UserState::setScBandMask(int mask)
{
    // exchange() stores the new mask and returns the old one in a single atomic step, so a real
    // change is noticed exactly once. Passing 0x43 while the mask is 3 counts as no change.
    const int masked = mask & 0x3F;
    if (bandMask.exchange(masked) != masked && ! applyingState.load())
        presetDirty = true;
}

//==============================================================================
void UserState::appendTo(juce::ValueTree& tree) const
{
    // Held for the whole build, so the slots, their masks and the preset's name and path are saved
    // as one consistent set.
    const juce::ScopedLock scope(lock);
    tree.setProperty("scBandMask", bandMask.load(), nullptr);

    juce::ValueTree ab("AB");
    ab.setProperty("slotB", slotB, nullptr);
    for (size_t n = 0; n < 2; ++n)
    {
        juce::ValueTree slot("slot" + juce::String(static_cast<int>(n)));
        // Each parameter id becomes a property name. The slot's mask shares that node under
        // "scBandMask", which restoreFrom() must therefore leave out when it reads parameter
        // values.
        for (const auto& [id, value] : slots[n])
            slot.setProperty(id, static_cast<double>(value), nullptr);
        slot.setProperty("scBandMask", slotMasks[n], nullptr);
        ab.appendChild(slot, nullptr);
    }
    tree.appendChild(ab, nullptr);

    juce::ValueTree preset("Preset");
    preset.setProperty("name", presetName, nullptr);
    preset.setProperty("path", presetPath, nullptr);
    preset.setProperty("dirty", presetDirty.load(), nullptr);
    tree.appendChild(preset, nullptr);

    juce::ValueTree analyzer("AnalyzerUi");
    analyzer.setProperty("rangeDb", rangeDb, nullptr);
    tree.appendChild(analyzer, nullptr);

    juce::ValueTree editorRecord("EditorUi");
    editorRecord.setProperty("scale", static_cast<double>(editor.scale), nullptr);
    editorRecord.setProperty("width", editor.width, nullptr);
    editorRecord.setProperty("height", editor.height, nullptr);
    tree.appendChild(editorRecord, nullptr);
}

// A ValueTree is a shared handle, so the records removed here also disappear from the caller's
// tree.
void UserState::restoreFrom(juce::ValueTree tree, const std::function<void(juce::ValueTree)>& replaceParameters)
{
    // The restored state is the new starting point of the history.
    editHistory.clear();

    // These values stand when the tree has no preset record. They are kept aside until the
    // parameters are replaced, since that can change the dirty mark.
    CurrentPreset restored{"Default", "Default.pap", false};
    if (auto preset = tree.getChildWithName("Preset"); preset.isValid())
    {
        restored.name = preset.getProperty("name", "Default").toString();
        restored.path = preset.getProperty("path", "Default.pap").toString();
        restored.dirty = static_cast<bool>(preset.getProperty("dirty", false));
        tree.removeChild(preset, nullptr);
    }
    // The editor records are the machine's, not the project's: the settings file decides.
    for (const auto* record : {"AnalyzerUi", "EditorUi"})
        if (auto child = tree.getChildWithName(record); child.isValid())
            tree.removeChild(child, nullptr);
    loadGlobalSettings();

    if (auto ab = tree.getChildWithName("AB"); ab.isValid())
    {
        // Without an "AB" record the slots keep what they held. With one, both are rebuilt; a
        // missing slot child gives an empty map and mask 3, and selecting such a slot leaves the
        // parameters alone.
        const juce::ScopedLock scope(lock);
        slotB = static_cast<bool>(ab.getProperty("slotB", false));
        for (size_t n = 0; n < 2; ++n)
        {
            slots[n].clear();
            const auto slot = ab.getChildWithName("slot" + juce::String(static_cast<int>(n)));
            // Kept as stored; setScBandMask() trims it to six bits when the slot is selected.
            slotMasks[n] = static_cast<int>(slot.getProperty("scBandMask", 3));
            for (int i = 0; i < slot.getNumProperties(); ++i)
            {
                const auto id = slot.getPropertyName(i);
                const auto value = slot.getProperty(id);
                if (id != juce::Identifier("scBandMask") && isFiniteNumber(value))
                    slots[n][id.toString()] = static_cast<float>(static_cast<double>(value));
            }
        }
        tree.removeChild(ab, nullptr);
    }

    // Written directly so that restoring does not count as an edit; a tree without the property
    // gets 3.
    bandMask = static_cast<int>(tree.getProperty("scBandMask", 3)) & 0x3F;

    // Called with the lock released, because replacing parameters can call into the host and its
    // listeners.
    replaceParameters(tree);

    // Must follow the replacement: parameter callbacks may have set the dirty mark, and the
    // project's stored mark has to win.
    const juce::ScopedLock scope(lock);
    presetPath = restored.path;
    presetName = restored.name;
    presetDirty = restored.dirty;
}
