#include "PluginProcessor.h"
#include "RangedParameters.h"

#include <cmath>

// Undo/redo and the A/B comparison slots.

namespace
{
/** Parameters a comparison slot leaves alone: they change latency or engage bypass,
    which a quick A/B comparison should not do. */
bool isKeptOutOfSlots(const juce::String& id)
{
    return id == "lookahead" || id == "oversampling" || id == "bypass";
}
} // namespace

VantorProcessor::HistoryState VantorProcessor::captureHistoryState() const
{
    HistoryState state;
    for (auto* parameter : vantor::rangedParameters(*this))
        state.parameters[parameter->getParameterID()] = parameter->getValue();
    state.slotValues = slotValues;
    state.slotBandMasks = slotBandMasks;
    state.scBandMask = scBandMask.load();
    state.slotB = slotB;
    state.presetName = presetName;
    state.presetPath = presetPath;
    state.presetDirty = presetDirty.load();
    return state;
}

void VantorProcessor::applyHistoryState(const HistoryState& state)
{
    applyingState = true;
    for (auto* parameter : vantor::rangedParameters(*this))
    {
        const auto found = state.parameters.find(parameter->getParameterID());
        if (found == state.parameters.end() || std::abs(parameter->getValue() - found->second) <= 1.0e-7f)
            continue;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(found->second);
        parameter->endChangeGesture();
    }
    scBandMask = state.scBandMask & 0x3F;
    applyingState = false;

    slotValues = state.slotValues;
    slotBandMasks = state.slotBandMasks;
    slotB = state.slotB;
    presetPath = state.presetPath;
    presetName = state.presetName;
    presetDirty = state.presetDirty;
}

void VantorProcessor::beginUiEdit() { history.begin(captureHistoryState()); }

void VantorProcessor::endUiEdit()
{
    // Capturing costs a full snapshot, so skip it when no edit is open.
    if (history.isEditOpen())
        history.end(captureHistoryState());
}

void VantorProcessor::undoUiEdit()
{
    if (const auto state = history.undo())
        applyHistoryState(*state);
}

void VantorProcessor::redoUiEdit()
{
    if (const auto state = history.redo())
        applyHistoryState(*state);
}

void VantorProcessor::setScBandMask(int mask)
{
    const int masked = mask & 0x3F;
    if (masked == scBandMask.load())
        return;
    scBandMask = masked;
    if (! applyingState.load())
        presetDirty = true;
}

void VantorProcessor::abCapture(int slot)
{
    auto& values = slotValues[static_cast<size_t>(slot & 1)];
    values.clear();
    for (auto* parameter : vantor::rangedParameters(*this))
        if (! isKeptOutOfSlots(parameter->getParameterID()))
            values[parameter->getParameterID()] = parameter->getValue();
    slotBandMasks[static_cast<size_t>(slot & 1)] = scBandMask.load();
}

void VantorProcessor::abSelect(bool b)
{
    if (b == slotB)
        return;

    abCapture(slotB ? 1 : 0);
    slotB = b;

    const auto& values = slotValues[b ? 1 : 0];
    for (auto* parameter : vantor::rangedParameters(*this))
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
    setScBandMask(slotBandMasks[b ? 1 : 0]);
}

void VantorProcessor::abCopy()
{
    const size_t active = slotB ? 1 : 0;
    abCapture(static_cast<int>(active));
    slotValues[1 - active] = slotValues[active];
    slotBandMasks[1 - active] = slotBandMasks[active];
}
