/*
 * Exercises the editor's native menus from the page's request to the effect of the chosen item. A
 * test opens a menu with a JSON payload, inspects the items that reached the scripted dialogs, and
 * answers with choose(), which runs the callback the menu code handed over. Effects are then read
 * from the user state, the preset folder, the events sent to the view and the ordered list of
 * owner calls. Fresh user folders keep the preset and settings files of one test away from the
 * next.
 */
#include "EditorMenus.h"
#include "EditorFakes.h"
#include "PresetTestFixture.h"

namespace
{
using vantor::ui::EditorMenus;
using vantor::ui::NativeMenuItem;

juce::var json(const juce::String& text)
{
    return juce::JSON::parse(text);
}

class Menus : public vantor::test::FreshUserFolders
{
protected:
    Menus()
    {
        // The owner's functions just log their names, so one joined string checks both which were
        // called and in what order. They are filled in before EditorMenus is constructed, because
        // its constructor is given the owner.
        owner.emitUiState = [this] { calls.add("emitUiState"); };
        owner.releaseKeyboard = [this] { calls.add("releaseKeyboard"); };
        owner.endGroupedEdit = [this] { calls.add("endGroupedEdit"); };
        owner.pushAllParams = [this] { calls.add("pushAllParams"); };
        owner.setWindowSize = [this](juce::Point<int> size) { calls.add("size " + size.toString()); };
        menus = std::make_unique<EditorMenus>(processor.userState(), dialogs, view, layout, owner);
    }

    UserState& user() { return processor.userState(); }

    // Flattens one level of a menu into text, with "-" for a separator. Item texts hold UTF-8
    // bytes, so they are decoded explicitly; the ellipsis in "Save As" would not compare equal
    // otherwise.
    static juce::StringArray labels(const std::vector<NativeMenuItem>& items)
    {
        juce::StringArray out;
        for (const auto& item : items)
            out.add(item.separator ? "-" : juce::String::fromUTF8(item.text.c_str()));
        return out;
    }

    VantorProcessor processor;
    vantor::test::RecordingWebView view;
    vantor::test::ScriptedDialogs dialogs;
    vantor::ui::EditorLayout layout;
    EditorMenus::Owner owner;
    juce::StringArray calls;
    // Held by pointer so that it can be built once the owner is filled in, and destroyed early by
    // a test. Being declared last, it is also destroyed before the objects it was constructed
    // with.
    std::unique_ptr<EditorMenus> menus;
};

TEST_F(Menus, TheFactoryPresetMenu)
{
    // The anchor is rounded to whole pixels, 100.4 to 100 and 20.6 to 21, and a width or height of
    // 0 is raised to 1.
    menus->showPresetMenu(json(R"({"anchorX":100.4,"anchorY":20.6,"anchorWidth":0,"anchorHeight":0})"));
    ASSERT_EQ(dialogs.menus.size(), 1u);
    // This reference points into the dialogs' vector, so it holds only as long as no further menu
    // is added.
    const auto& menu = dialogs.menus.back();
    EXPECT_EQ(menu.anchor, juce::Rectangle<int>(100, 21, 1, 1));
    EXPECT_EQ(menu.minimumWidth, 180);
    // Folders come first, then the presets at the top level, here just Default, then the saving
    // and restoring commands.
    EXPECT_EQ(labels(menu.items).joinIntoString("|"),
              juce::String::fromUTF8("Bass|Drums|Guitar|Mastering|Mixbus|Piano|Special|Vocals|Default|-|Save|"
                                     "Save As\xe2\x80\xa6|-|Restore Factory Presets\xe2\x80\xa6"));
    EXPECT_EQ(labels(menu.items[1].subItems).joinIntoString("|"), "Bus|Kick|Room|Snare|Toms");
    EXPECT_EQ(menu.items[0].subItems[0].id, 1);
    EXPECT_EQ(menu.items[0].subItems[0].text, "Low Anchor");
    // Preset ids do not restart after the folders: the first preset in Bass has 1, and Default,
    // listed below the folders, has 41.
    EXPECT_EQ(menu.items[8].id, 41);
    EXPECT_TRUE(menu.items[8].ticked) << "Default is the current preset";
    EXPECT_TRUE(menus->isMenuOpen());

    menus->showPresetMenu(json("{}"));
    EXPECT_EQ(dialogs.menus.size(), 1u) << "a second request only closes the open menu";
    EXPECT_EQ(dialogs.dismissals, 1);

    // The dismissal above did not answer the first menu, so its callback is still waiting and
    // takes this choice.
    dialogs.choose(1);
    EXPECT_FALSE(menus->isMenuOpen());
    EXPECT_EQ(user().currentPreset().path, "Bass/Low Anchor.pap");
    EXPECT_EQ(user().history().size(), 1u) << "choosing a preset is one undo step";
    EXPECT_EQ(calls.joinIntoString(","), "endGroupedEdit,pushAllParams,emitUiState");
}

TEST_F(Menus, AnEmptyFolderOffersOnlySavingAndRestoring)
{
    // Without presets the menu also loses the separator that would have stood above Save.
    ASSERT_TRUE(presetRoot().deleteRecursively());
    menus->showPresetMenu(json("{}"));
    EXPECT_EQ(labels(dialogs.menus.back().items).joinIntoString("|"),
              juce::String::fromUTF8("Save|Save As\xe2\x80\xa6|-|Restore Factory Presets\xe2\x80\xa6"));
    EXPECT_EQ(dialogs.menus.back().anchor, juce::Rectangle<int>(5, 6, 1, 1))
        << "no anchor: the mouse position";
}

TEST_F(Menus, SaveAsOutsideTheFolderShowsTheFolderMessageAndWritesNothing)
{
    const auto outside = presetRoot().getParentDirectory().getChildFile("Escaped.pap");
    // The last one is inside the folder but not UTF-8 (Latin-1 "Caf\xe9"): JUCE's own
    // path functions would loop on it, so it is refused before they look at it.
    const auto notUtf8 = presetRoot().getChildFile(juce::String::fromUTF8("Caf\xe9/Mine.pap"));
    // The four refused choices are a file beside the preset folder, the folder itself, a file in a
    // hidden subfolder and a name that is not UTF-8. Clearing the messages each round makes the
    // comparison prove exactly one message per attempt.
    for (const auto& chosen : {outside, presetRoot(), presetRoot().getChildFile(".hidden/Mine.pap"), notUtf8})
    {
        dialogs.fileToChoose = chosen;
        menus->showPresetSaveAs();
        EXPECT_EQ(dialogs.messages.joinIntoString("|"),
                  "Presets must be saved inside the Vantor preset folder.")
            << chosen.getFullPathName();
        dialogs.messages.clear();
    }
    EXPECT_FALSE(outside.exists());
    // The refusal has to come before any parent folder is created, or the hidden folder would be
    // left behind.
    EXPECT_FALSE(presetRoot().getChildFile(".hidden").exists());
    EXPECT_EQ(user().currentPreset().path, "Default.pap");
}

TEST_F(Menus, SaveAsWritesAndSelectsTheNewPreset)
{
    user().setPresetDirty(true);
    // The chosen name has no extension; the save adds .pap to the file, while the preset's display
    // name stays without it.
    dialogs.fileToChoose = presetRoot().getChildFile("Mixbus/My Glue");
    menus->showPresetSaveAs();
    EXPECT_EQ(dialogs.initialFileOffered, presetRoot().getChildFile("Default.pap"));
    EXPECT_TRUE(presetRoot().getChildFile("Mixbus/My Glue.pap").existsAsFile());
    EXPECT_EQ(user().currentPreset().path, "Mixbus/My Glue.pap");
    EXPECT_EQ(user().currentPreset().name, "My Glue");
    EXPECT_FALSE(user().isPresetDirty());
    // Saving leaves the parameters alone, so it records no undo step and pushes no values, and
    // just the UI state is sent.
    EXPECT_EQ(user().history().size(), 0u);
    EXPECT_EQ(calls.joinIntoString(","), "emitUiState");

    calls.clear();
    dialogs.fileToChoose.reset();
    menus->showPresetSaveAs();
    EXPECT_TRUE(calls.isEmpty()) << "cancel does nothing";
}

TEST_F(Menus, SaveFromTheMenuWritesOrAsksWhenTheFileIsGone)
{
    menus->showPresetMenu(json("{}"));
    // The file disappears while the menu is already open, so its existence has to be checked when
    // Save is chosen, not when the menu is built. The empty fileToChoose then cancels the Save As
    // that follows.
    ASSERT_TRUE(presetRoot().getChildFile("Default.pap").deleteFile());
    dialogs.fileToChoose.reset();
    dialogs.choose(EditorMenus::kSaveId);
    EXPECT_EQ(dialogs.initialFileOffered, presetRoot().getChildFile("Default.pap"));
    EXPECT_FALSE(presetRoot().getChildFile("Default.pap").exists()) << "Save As was offered, not a write";
}

TEST_F(Menus, AFailedPresetLoadIsShownAndKeepsTheCurrentPreset)
{
    writePreset("Broken.pap", "not a preset");
    menus->showPresetMenu(json("{}"));
    const auto& items = dialogs.menus.back().items;
    // The item is looked up by its text, because its id depends on where the preset falls in the
    // list.
    const auto broken =
        std::find_if(items.begin(), items.end(), [](const auto& i) { return i.text == "Broken"; });
    ASSERT_NE(broken, items.end());
    user().setPresetDirty(true);
    dialogs.choose(broken->id);
    EXPECT_EQ(dialogs.messages.joinIntoString("|"), "This is not a valid Vantor preset.");
    EXPECT_EQ(user().currentPreset().path, "Default.pap");
    EXPECT_TRUE(user().isPresetDirty());
    // The attempt leaves one undo step even though the load failed and the current preset and its
    // dirty mark are unchanged.
    EXPECT_EQ(user().history().size(), 1u);
}

TEST_F(Menus, TheQualityDropDownReportsTheChosenIndex)
{
    // Item ids are the option index plus one, since 0 is taken by a dismissal. Index 2 therefore
    // ticks the third item, and choosing id 1 reports menuIndex 0.
    menus->showNativeMenu(json(R"({"menuId":"quality","options":["Normal","High","Ultra"],"index":2})"));
    ASSERT_EQ(dialogs.menus.size(), 1u);
    EXPECT_TRUE(dialogs.menus[0].items[2].ticked);
    EXPECT_EQ(dialogs.menus[0].minimumWidth, 110);
    dialogs.choose(1);
    ASSERT_EQ(view.eventsNamed("state").size(), 1u);
    EXPECT_EQ(view.events[0].payload["menuId"].toString(), "quality");
    EXPECT_EQ(static_cast<int>(view.events[0].payload["menuIndex"]), 0);

    menus->showNativeMenu(json(R"({"menuId":"quality","options":["Normal"]})"));
    dialogs.choose(0);
    EXPECT_EQ(view.events.size(), 1u) << "dismissing sends nothing";
    // The keyboard is released once per menu, whether an option was chosen or the menu was
    // dismissed.
    EXPECT_EQ(calls.joinIntoString(","), "releaseKeyboard,releaseKeyboard");

    // A request without a menuId, or with empty or absent options, must open nothing and must not
    // leave the menu marked as open.
    for (const auto* bad :
         {R"({"options":["A"]})", R"({"menuId":"quality","options":[]})", R"({"menuId":"quality"})"})
        menus->showNativeMenu(json(bad));
    EXPECT_EQ(dialogs.menus.size(), 2u);
    EXPECT_FALSE(menus->isMenuOpen());
}

TEST_F(Menus, TheSizeMenuTicksTheRememberedSizeAndZoom)
{
    user().rememberEditorSize(1250, 600, 1.25f);
    layout.applyRemembered(user());
    menus->showResizeMenu(json("{}"));
    const auto& items = dialogs.menus.back().items;
    EXPECT_EQ(labels(items).joinIntoString("|"), "75%|100%|125%|150%|-|Small|Medium|Large|X-Large");
    // Position 2 is 125% and position 7 is Large, counting the separator at position 4. Size ids
    // start at 101, apart from the zoom ids.
    EXPECT_TRUE(items[2].ticked);
    EXPECT_TRUE(items[7].ticked);
    EXPECT_EQ(items[5].id, 101);
    dialogs.choose(101);
    // Small at the kept zoom is 850 x 1.25 = 1062.5 and 450 x 1.25 = 562.5; both halves round to
    // the even number below.
    EXPECT_EQ(calls.joinIntoString(","), "size 1062, 562,emitUiState");
}

TEST_F(Menus, RestoringTheFactoryPresetsAsksFirst)
{
    // Editing a factory file first makes the restore visible: the text survives a refusal and is
    // replaced after a yes. The single emitUiState belongs to the second call.
    const auto file = presetRoot().getChildFile("Bass/Tight DI.pap");
    ASSERT_TRUE(file.replaceWithText("edited"));
    dialogs.answerRestore = false;
    menus->confirmFactoryRestore();
    EXPECT_EQ(file.loadFileAsString(), "edited");
    dialogs.answerRestore = true;
    menus->confirmFactoryRestore();
    EXPECT_NE(file.loadFileAsString(), "edited");
    EXPECT_EQ(calls.joinIntoString(","), "emitUiState");
}

TEST_F(Menus, ACallbackAfterTheMenusAreGoneDoesNothing)
{
    menus->showPresetMenu(json("{}"));
    // The dialogs still hold the menu's callback after its creator is destroyed, as happens when
    // an editor closes under an open menu. The callback must notice this and leave the preset
    // alone.
    menus.reset();
    dialogs.choose(1);
    EXPECT_EQ(user().currentPreset().path, "Default.pap");
}
} // namespace
