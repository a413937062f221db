#pragma once

#include <juce_core/juce_core.h>

namespace vantor::ui
{
/** What the bridge asks of the editor window: its "state" event, keyboard focus,
    cursors, sizes, and the menus and dialogs. The payloads are the page's own, not
    yet validated; each command checks the fields it reads. */
class EditorCommands
{
public:
    virtual ~EditorCommands() = default;

    /** Sends the editor-side "state" event (size, zoom, slot, preset, history...). */
    virtual void emitUiState() = 0;
    /** The web view gives away keyboard focus and the editor takes it. */
    virtual void releaseKeyboard() = 0;
    virtual void setHoverCursor(const juce::String& cssCursor) = 0;
    /** The page changed size, zoom or its lower panel ("resize" action). */
    virtual void applyResize(const juce::var& payload) = 0;

    virtual void showResizeMenu(const juce::var& payload) = 0;
    virtual void showNativeMenu(const juce::var& payload) = 0;
    virtual void showPresetMenu(const juce::var& payload) = 0;
    virtual void showPresetSaveAs() = 0;
    virtual void confirmFactoryRestore() = 0;
    /** Reports a preset operation: on success re-sends the parameters (when asked)
        and the state, on failure shows the error. */
    virtual void finishPresetAction(const juce::Result& result, bool pushParameters) = 0;
};
} // namespace vantor::ui
