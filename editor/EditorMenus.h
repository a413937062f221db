#pragma once

#include "Dialogs.h"
#include "EditorLayout.h"
#include "NativeMenu.h"
#include "PresetStore.h"
#include "WebView.h"

#include <map>
#include <memory>

class UserState;

namespace vantor::ui
{
/** Preset menu id -> the preset's relative path. */
using PresetIdMap = std::map<int, juce::String>;

/** One folder level of the preset menu: its sub-folders (natural order, ignoring
    case) as sub-menus first, then its presets (natural order of names), numbered
    from nextId depth-first; the current path is ticked. */
std::vector<NativeMenuItem> buildPresetDirectoryMenu(const std::vector<PresetStore::Entry>& entries,
                                                     const juce::String& prefix, const juce::String& currentPath,
                                                     PresetIdMap& idToPath, int& nextId);

/** The preset path for a file chosen in the Save As dialog (".pap" added when
    missing), or an empty string when the file lies outside the preset folder, is the
    folder itself, or is refused by the store. */
juce::String presetPathForChosenFile(const PresetStore& store, const juce::File& chosen);

/** The editor's menus and preset dialogs: the page's drop-downs, the preset menu,
    Save, Save As, the factory restore and the size menu. One menu at a time: a
    request while a menu is open only closes it. Message thread only. */
class EditorMenus
{
public:
    /** What the menus need of the editor and its bridge. */
    struct Owner
    {
        std::function<void()> emitUiState;
        std::function<void()> releaseKeyboard;
        /** Closes the bridge's grouped edit, if any. */
        std::function<void()> endGroupedEdit;
        std::function<void()> pushAllParams;
        /** Resizes the window to a size the layout computed. */
        std::function<void(juce::Point<int>)> setWindowSize;
    };

    EditorMenus(UserState& user, Dialogs& dialogs, WebView& view, EditorLayout& layout, Owner owner);
    ~EditorMenus();

    static constexpr int kSaveId = 1000001;
    static constexpr int kSaveAsId = 1000002;
    static constexpr int kRestoreId = 1000003;

    void showNativeMenu(const juce::var& payload);
    void showPresetMenu(const juce::var& payload);
    void showResizeMenu(const juce::var& payload);
    void showPresetSaveAs();
    void confirmFactoryRestore();
    void finishPresetAction(const juce::Result& result, bool pushParameters);

    bool isMenuOpen() const { return menuOpen; }

private:
    /** Shows a menu and runs onChosen if this object still exists when it closes. */
    void showMenu(const juce::var& payload, std::vector<NativeMenuItem> items, int minimumWidth,
                  std::function<void(int)> onChosen);
    /** Wraps a callback so that it does nothing once this object is gone. */
    template <typename... Args>
    std::function<void(Args...)> guarded(std::function<void(Args...)> callback);
    void choosePreset(const juce::String& path);
    void saveTo(std::optional<juce::File> chosen);

    UserState& user;
    Dialogs& dialogs;
    WebView& view;
    EditorLayout& layout;
    Owner owner;
    bool menuOpen = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
} // namespace vantor::ui
