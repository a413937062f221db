#pragma once

#include "EditorCommands.h"

namespace vantor::test
{
/** Editor commands that do nothing: for driving the bridge with no window, menu or
    dialog behind it. */
class SilentEditorCommands final : public ui::EditorCommands
{
public:
    void emitUiState() override {}
    void releaseKeyboard() override {}
    void setHoverCursor(const juce::String&) override {}
    void applyResize(const juce::var&) override {}
    void showResizeMenu(const juce::var&) override {}
    void showNativeMenu(const juce::var&) override {}
    void showPresetMenu(const juce::var&) override {}
    void showPresetSaveAs() override {}
    void confirmFactoryRestore() override {}
    void finishPresetAction(const juce::Result&, bool) override {}
};
} // namespace vantor::test
