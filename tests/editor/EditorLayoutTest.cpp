/*
 * Checks how the editor's window size follows from a base size, a zoom factor and the lower panel,
 * and what of it is remembered. Each test feeds the layout a stored size, a page request or a menu
 * id, then compares the returned window size with the layout's fields and the user state. The
 * settings file is read or deleted directly to show whether a call wrote it.
 */
#include "EditorLayout.h"
#include "PresetTestFixture.h"

namespace
{
using vantor::ui::EditorLayout;

juce::var json(const juce::String& text) { return juce::JSON::parse(text); }

class Layout : public vantor::test::FreshUserFolders
{
protected:
    UserState& user() { return processor.userState(); }
    juce::String savedSettings() { return settingsFile().loadFileAsString(); }

    VantorProcessor processor;
    EditorLayout layout;
};

TEST_F(Layout, OpensAtTheRememberedSizeWithTheLowerPanelClosed)
{
    // The window is the base size times the zoom: 1250 x 1.5 = 1875 and 600 x 1.5 = 900.
    user().rememberEditorSize(1250, 600, 1.5f);
    EXPECT_EQ(layout.applyRemembered(user()), juce::Point<int>(1875, 900));
    EXPECT_EQ(layout.baseWidth, 1250);
    EXPECT_EQ(layout.baseHeight, 600);
    EXPECT_FALSE(layout.isExpanded());
}

TEST_F(Layout, AnUnknownRememberedPairOpensMediumAndIsStoredBack)
{
    // 1250 and 700 each belong to a known size, but not to the same one, so the pair as a whole is
    // refused.
    writeFile(settingsFile(), R"(<VantorSettings editorWidth="1250" editorHeight="700"/>)");
    user().loadGlobalSettings();
    ASSERT_EQ(user().editorSize().height, 700);

    EXPECT_EQ(layout.applyRemembered(user()), juce::Point<int>(1000, 500));
    EXPECT_EQ(user().editorSize().width, 1000);
    EXPECT_EQ(user().editorSize().height, 500);
    EXPECT_TRUE(savedSettings().contains(R"(editorWidth="1000" editorHeight="500")")) << savedSettings();
}

TEST_F(Layout, ZoomIsClampedAndTinyChangesAreNotSaved)
{
    // Zoom is held between 0.75 and 1.5, so a request for 0.5 gives 1000 x 0.75 = 750 by 375.
    EXPECT_EQ(layout.apply(user(), 1000, 500, 2.0f, 500), juce::Point<int>(1500, 750));
    EXPECT_FLOAT_EQ(user().editorSize().scale, 1.5f);
    EXPECT_EQ(layout.apply(user(), 1000, 500, 0.5f, 500), juce::Point<int>(750, 375));
    EXPECT_FLOAT_EQ(user().editorSize().scale, 0.75f);

    // With the file deleted, its return proves a save. The first call changes the base size and
    // must write; the second differs from it by 0.0004 in zoom alone and must not.
    ASSERT_TRUE(settingsFile().deleteFile());
    EXPECT_EQ(layout.apply(user(), 850, 450, 0.7505f, 450), juce::Point<int>(638, 338));
    EXPECT_TRUE(settingsFile().existsAsFile()) << "the size changed";
    ASSERT_TRUE(settingsFile().deleteFile());
    layout.apply(user(), 850, 450, 0.7509f, 450);
    EXPECT_FALSE(settingsFile().exists()) << "a zoom change below 0.001 is applied but not saved";
}

TEST_F(Layout, ResizeRequestsFromThePage)
{
    struct Case
    {
        const char* payload;
        juce::Point<int> window;
        int baseWidth, windowHeight, baseHeight;
    };
    // An open lower panel makes the base height 1.4 times the window height, which is also the
    // limit: 5000 is cut to 700 x 1.4 = 980, and 980 x 1.25 = 1225. In the last row the width is
    // text, so the size falls back to 1000 by 500. Its missing scale gives 0.75 and does not carry
    // over the 1.25 of the row before, although the rows share one layout.
    const Case cases[] = {
        {R"({"baseWidth":1250,"windowHeight":600,"baseHeight":840,"scale":1.0})", {1250, 840}, 1250, 600, 840},
        {R"({"baseWidth":1250,"windowHeight":600,"baseHeight":600,"scale":1.0})", {1250, 600}, 1250, 600, 600},
        {R"({"baseWidth":999,"windowHeight":500,"baseHeight":500,"scale":1.0})", {1000, 500}, 1000, 500, 500},
        {R"({"baseWidth":1500,"windowHeight":700,"baseHeight":5000,"scale":1.25})", {1875, 1225}, 1500, 700, 980},
        {R"({"baseWidth":"1500","windowHeight":0})", {750, 375}, 1000, 500, 500},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(layout.applyResize(user(), json(c.payload)), c.window) << c.payload;
        EXPECT_EQ(layout.baseWidth, c.baseWidth) << c.payload;
        EXPECT_EQ(layout.windowHeight, c.windowHeight) << c.payload;
        EXPECT_EQ(layout.baseHeight, c.baseHeight) << c.payload;
    }
}

TEST_F(Layout, SizeMenuChoicesKeepTheLowerPanelAndZoom)
{
    // A base height of 700 over a window height of 500 marks the panel as open. Choosing 104 then
    // gives 700 x 1.4 = 980, and choosing 1 scales that by 0.75 to 1125 by 735. Id 50 is neither a
    // zoom nor a size, so it is reported as not handled.
    layout.applyResize(user(), json(R"({"baseWidth":1000,"windowHeight":500,"baseHeight":700,"scale":1.0})"));
    juce::Point<int> window;
    ASSERT_TRUE(layout.applyMenuChoice(user(), 104, window));
    EXPECT_EQ(window, juce::Point<int>(1500, 980)) << "X-Large with the lower panel open";

    ASSERT_TRUE(layout.applyMenuChoice(user(), 1, window));
    EXPECT_EQ(window, juce::Point<int>(1125, 735));
    EXPECT_FLOAT_EQ(user().editorSize().scale, 0.75f);
    EXPECT_FALSE(layout.applyMenuChoice(user(), 50, window));
}

TEST(EditorSizes, RoundsHalvesToEvenAndKnowsItsFourSizes)
{
    // Both halves occur in practice: 850 x 0.75 = 637.5 goes up to the even 638, and 850 x 1.25 =
    // 1062.5 goes down to the even 1062.
    EXPECT_EQ(vantor::ui::roundHalfEven(637.5), 638);
    EXPECT_EQ(vantor::ui::roundHalfEven(1062.5), 1062);
    EXPECT_EQ(vantor::ui::expandedHeight(450), 630);
    EXPECT_EQ(vantor::ui::editorSizeIndex(850, 450), 0);
    EXPECT_EQ(vantor::ui::editorSizeIndex(1500, 700), 3);
    // Width and height must match as a pair; mixed pairs yield index 1, the medium size.
    EXPECT_EQ(vantor::ui::editorSizeIndex(1000, 700), 1);
    EXPECT_EQ(vantor::ui::editorSizeIndex(850, 500), 1);
}
} // namespace
