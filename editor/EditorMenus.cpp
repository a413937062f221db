/*
 * Builds the editor's menus and turns the chosen ids into actions on presets, layout or page.
 * Showing a menu or dialog returns before the user answers, so the work happens in callbacks
 * wrapped by guarded(), which drops them once this object is gone. The three menus share menuOpen:
 * a request while one is open closes it instead of opening another. Preset operations end in an
 * error message or a fresh state event.
 */
#include "EditorMenus.h"

#include "PageFields.h"
#include "PresetMessages.h"
#include "UserState.h"
#include "WellFormedUtf8.h"

namespace vantor::ui
{
namespace
{
const char* const kOutsideFolderMessage = "Presets must be saved inside the Vantor preset folder.";

NativeMenuItem leaf(int id, const juce::String& text, bool ticked = false)
{
    NativeMenuItem item;
    item.id = id;
    item.text = text.toStdString();
    item.ticked = ticked;
    return item;
}

NativeMenuItem separator()
{
    NativeMenuItem item;
    item.separator = true;
    return item;
}

// A text shorter than the prefix simply fails the comparison, and an empty prefix matches
// everything, which is how the root level takes in all entries.
bool startsWithExactly(const juce::String& text, const juce::String& prefix)
{
    return text.substring(0, prefix.length()) == prefix;
}
} // namespace

// Builds one folder level and recurses for its subfolders, filtering the same flat entry list each
// time. nextId and idToPath are shared by the whole recursion, so ids stay unique across submenus.
// Folders come first: for Bass/Deep.pap and Init.pap, Deep gets id 1 and Init id 2 when counting
// starts at 1.
std::vector<NativeMenuItem> buildPresetDirectoryMenu(const std::vector<PresetStore::Entry>& entries,
                                                     const juce::String& prefix,
                                                     const juce::String& currentPath, PresetIdMap& idToPath,
                                                     int& nextId)
{
    // The trailing slash keeps folder Bass from also matching Bassline/x.pap.
    const auto folderPrefix = prefix.isEmpty() ? juce::String() : prefix + "/";
    juce::StringArray folders;
    std::vector<const PresetStore::Entry*> presets;
    for (const auto& entry : entries)
    {
        if (!startsWithExactly(entry.relativePath, folderPrefix))
            continue;
        const auto rest = entry.relativePath.substring(folderPrefix.length());
        // Only the first path segment is taken; deeper ones are found by the recursion. Many
        // presets in one folder give the same segment, hence the duplicate check.
        if (rest.contains("/"))
            folders.addIfNotAlreadyThere(rest.upToFirstOccurrenceOf("/", false, false));
        else
            presets.push_back(&entry);
    }
    folders.sortNatural();
    // A stable sort keeps presets with equal names in the order of the entry list.
    std::stable_sort(presets.begin(), presets.end(),
                     [](const auto* a, const auto* b) { return a->name.compareNatural(b->name, true) < 0; });

    std::vector<NativeMenuItem> items;
    for (const auto& folder : folders)
    {
        auto sub = buildPresetDirectoryMenu(entries, folderPrefix + folder, currentPath, idToPath, nextId);
        // A folder carries id 0, the value that also means nothing was chosen, so it can never be
        // mistaken for a preset.
        auto parent = leaf(0, folder);
        parent.subItems = std::move(sub);
        items.push_back(std::move(parent));
    }
    for (const auto* preset : presets)
    {
        const int id = nextId++;
        idToPath[id] = preset->relativePath;
        items.push_back(leaf(id, preset->name, preset->relativePath == currentPath));
    }
    return items;
}

// Returns the path relative to the preset root, with forward slashes, or an empty string when the
// file is refused.
juce::String presetPathForChosenFile(const PresetStore& store, const juce::File& chosen)
{
    // JUCE's path functions misread a name that is not UTF-8, so such a file is
    // refused before any of them look at it.
    if (!isWellFormedUtf8(chosen.getFullPathName()))
        return {};
    const auto& root = store.getRoot();
    // Replaces an existing extension, so Lead.wav becomes Lead.pap, before the location is
    // checked.
    const auto file = chosen.withFileExtension("pap");
    if (file == root || !file.isAChildOf(root))
        return {};
    // Menu building splits paths at forward slashes, so Windows separators are converted.
    auto relative = file.getRelativePathFrom(root).replaceCharacter('\\', '/');
    if (!relative.endsWithIgnoreCase(".pap"))
        relative += ".pap";
    // The store has the last word: an empty File from it also counts as a refusal.
    return store.fileFor(relative) == juce::File() ? juce::String() : relative;
}

//==============================================================================
EditorMenus::EditorMenus(UserState& userState, Dialogs& dialogsToUse, WebView& viewToUse,
                         EditorLayout& layoutToUse, Owner ownerToUse)
    : user(userState), dialogs(dialogsToUse), view(viewToUse), layout(layoutToUse),
      owner(std::move(ownerToUse))
{
}

EditorMenus::~EditorMenus()
{
    *alive = false;
}

// The wrapper holds only a weak reference to the flag, so a pending dialog does not keep it alive.
// The flag is tested before the callback can touch this.
template <typename... Args>
std::function<void(Args...)> EditorMenus::guarded(std::function<void(Args...)> callback)
{
    return [token = std::weak_ptr<bool>(alive), callback = std::move(callback)](Args... args)
    {
        if (const auto stillAlive = token.lock(); stillAlive != nullptr && *stillAlive)
            callback(args...);
    };
}

void EditorMenus::showMenu(const juce::var& payload, std::vector<NativeMenuItem> items, int minimumWidth,
                           std::function<void(int)> onChosen)
{
    // Set before the dialog call, so a callback that ran during it would not have its reset
    // overwritten.
    menuOpen = true;
    const auto anchor = menuAnchor(payload, dialogs.mousePosition());
    dialogs.showMenu(anchor, std::move(items), minimumWidth,
                     guarded(std::function<void(int)>(
                         [this, chosen = std::move(onChosen)](int id)
                         {
                             // Cleared before the action runs, so an action that opens another
                             // menu is not taken for a request to close this one. This also runs
                             // for id 0; otherwise a dismissed menu would block the next.
                             menuOpen = false;
                             chosen(id);
                         })));
}

void EditorMenus::showNativeMenu(const juce::var& payload)
{
    if (menuOpen)
    {
        dialogs.dismissMenus();
        return;
    }
    const auto menuId = stringField(payload, "menuId").value_or(juce::String());
    const auto index = intField(payload, "index").value_or(0);
    const auto* options = payload["options"].getArray();
    // Leaves before menuOpen is set, so an unusable payload does not leave the flag stuck.
    if (menuId.isEmpty() || options == nullptr || options->isEmpty())
        return;

    std::vector<NativeMenuItem> items;
    // Ids are the option index plus 1 because 0 means no choice: the third option has id 3 and is
    // reported as menuIndex 2. A missing index ticks the first option.
    for (int i = 0; i < options->size(); ++i)
        items.push_back(leaf(i + 1, (*options)[i].toString(), i == index));

    showMenu(payload, std::move(items), 110,
             [this, menuId](int id)
             {
                 if (id > 0)
                 {
                     auto* choice = new juce::DynamicObject();
                     choice->setProperty("menuId", menuId);
                     choice->setProperty("menuIndex", id - 1);
                     view.emitEvent("state", choice);
                 }
                 // Runs after a dismissal too, not only after a choice.
                 owner.releaseKeyboard();
             });
}

void EditorMenus::showPresetMenu(const juce::var& payload)
{
    if (menuOpen)
    {
        dialogs.dismissMenus();
        return;
    }
    // Shared with the callback, which needs the map after this function has returned.
    auto idToPath = std::make_shared<PresetIdMap>();
    int nextId = 1;
    auto items =
        buildPresetDirectoryMenu(user.presets().scan(), {}, user.currentPreset().path, *idToPath, nextId);
    if (!items.empty())
        items.push_back(separator());
    // The fixed ids must stay clear of the preset ids counted up from 1. They are tested first in
    // the callback, so a clash would run the command instead of loading the preset.
    items.push_back(leaf(kSaveId, "Save"));
    items.push_back(leaf(kSaveAsId, juce::String::fromUTF8("Save As\xe2\x80\xa6")));
    items.push_back(separator());
    items.push_back(leaf(kRestoreId, juce::String::fromUTF8("Restore Factory Presets\xe2\x80\xa6")));

    showMenu(payload, std::move(items), 180,
             [this, idToPath](int id)
             {
                 if (id <= 0)
                     return;
                 if (id == kRestoreId)
                     confirmFactoryRestore();
                 else if (id == kSaveAsId)
                     showPresetSaveAs();
                 else if (id == kSaveId)
                 {
                     // Without an existing file for the current preset there is nothing to save
                     // over, so Save turns into Save As.
                     if (!user.presets().exists(user.currentPreset().path))
                         showPresetSaveAs();
                     else if (const auto result = user.savePreset(); result.failed())
                         dialogs.showPresetMessage(result.getErrorMessage());
                     else
                         owner.emitUiState();
                 }
                 else if (const auto found = idToPath->find(id); found != idToPath->end())
                     choosePreset(found->second);
             });
}

// The grouped edit is ended before the selection opens its own edit. selectPreset() reports
// failure through its result, so endUiEdit() is reached either way and the pair stays balanced.
void EditorMenus::choosePreset(const juce::String& path)
{
    owner.endGroupedEdit();
    user.beginUiEdit();
    const auto result = user.selectPreset(path);
    user.endUiEdit();
    finishPresetAction(result, result.wasOk());
}

void EditorMenus::showResizeMenu(const juce::var& payload)
{
    if (menuOpen)
    {
        dialogs.dismissMenus();
        return;
    }
    const auto remembered = user.editorSize();
    std::vector<NativeMenuItem> items;
    for (int i = 0; i < 4; ++i)
    {
        const auto& row = kEditorSizes[static_cast<size_t>(i)];
        // The tolerance absorbs float differences. A remembered zoom between the steps, such as
        // 1.1, ticks no item.
        items.push_back(leaf(i + 1, row.zoomLabel, std::abs(remembered.scale - row.zoom) <= 0.001f));
    }
    items.push_back(separator());
    for (int i = 0; i < 4; ++i)
    {
        const auto& row = kEditorSizes[static_cast<size_t>(i)];
        // Width alone identifies the size, since the four widths differ. These ids and the zoom
        // ids above must match the ranges in EditorLayout::applyMenuChoice().
        items.push_back(leaf(101 + i, row.label, remembered.width == row.width));
    }

    showMenu(payload, std::move(items), 90,
             [this](int id)
             {
                 if (id <= 0)
                     return;
                 juce::Point<int> windowSize;
                 // The layout only computes and remembers the size; the owner has to resize the
                 // window.
                 if (layout.applyMenuChoice(user, id, windowSize))
                     owner.setWindowSize(windowSize);
                 owner.emitUiState();
             });
}

void EditorMenus::showPresetSaveAs()
{
    const auto& root = user.presets().getRoot();
    auto initial = root.getChildFile(user.currentPreset().path);
    // If the current preset's folder no longer exists, the chooser starts at the preset root.
    if (!initial.getParentDirectory().isDirectory())
        initial = root;
    dialogs.chooseSaveFile(initial,
                           guarded(std::function<void(std::optional<juce::File>)>(
                               [this](std::optional<juce::File> chosen) { saveTo(std::move(chosen)); })));
}

// An empty optional is a cancel and ends silently. A refused path is turned into a failed result,
// so it shares the message branch with real save errors.
void EditorMenus::saveTo(std::optional<juce::File> chosen)
{
    if (!chosen)
        return;
    const auto relative = presetPathForChosenFile(user.presets(), *chosen);
    const auto result =
        relative.isEmpty() ? juce::Result::fail(kOutsideFolderMessage) : user.savePresetAs(relative);
    if (result.failed())
        dialogs.showPresetMessage(result.getErrorMessage());
    else
        owner.emitUiState();
}

void EditorMenus::confirmFactoryRestore()
{
    dialogs.confirmFactoryRestore(guarded(std::function<void(bool)>(
        [this](bool restore)
        {
            if (!restore)
                return;
            const auto result = user.restoreFactoryPresets();
            if (result.failed())
                dialogs.showPresetMessage(result.getErrorMessage());
            else
                owner.emitUiState();
        })));
}

// A failure shows its message and sends nothing to the page. On success the parameters go out
// before the state event.
void EditorMenus::finishPresetAction(const juce::Result& result, bool pushParameters)
{
    if (result.failed())
    {
        dialogs.showPresetMessage(result.getErrorMessage());
        return;
    }
    if (pushParameters)
        owner.pushAllParams();
    owner.emitUiState();
}
} // namespace vantor::ui
