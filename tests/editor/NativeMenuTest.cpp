/*
 * Checks the two halves of showing a native menu: placing it from the page's JSON, and turning the
 * item list into a JUCE popup menu. The built menu is walked with JUCE's own iterator instead of
 * being displayed. The last test covers a component that has no window, where the callback must
 * still be answered.
 */
#include "NativeMenu.h"

#include <gtest/gtest.h>

namespace
{
using vantor::ui::NativeMenuItem;

juce::var json(const juce::String& text) { return juce::JSON::parse(text); }

TEST(MenuAnchor, RoundsThePagesRectangleOrFallsBackToTheMouse)
{
    const juce::Point<float> mouse{40.6f, 12.2f};
    struct Case
    {
        const char* payload;
        juce::Rectangle<int> expected;
    };
    // Without a numeric anchorX the whole anchor is dropped, so anchorY 4 is ignored and the mouse
    // at 40.6, 12.2 gives 41, 12. A width of 80.5 becomes 81, not the even 80. Huge values are
    // held to a thousand million either way, so that they fit an int.
    const Case cases[] = {
        {R"({"anchorX":100.4,"anchorY":20.6,"anchorWidth":0,"anchorHeight":0})", {100, 21, 1, 1}},
        {R"({"anchorX":3,"anchorY":4,"anchorWidth":80.5,"anchorHeight":19.2})", {3, 4, 81, 19}},
        {R"({"anchorX":3,"anchorY":4})", {3, 4, 1, 1}},
        {R"({"anchorY":4})", {41, 12, 1, 1}},
        {R"({"anchorX":"3","anchorY":4})", {41, 12, 1, 1}},
        {R"({"anchorX":1e300,"anchorY":-1e300})", {1000000000, -1000000000, 1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vantor::ui::menuAnchor(json(c.payload), mouse), c.expected) << c.payload;
}

NativeMenuItem item(int id, std::string text, bool ticked = false, bool enabled = true)
{
    NativeMenuItem i;
    i.id = id;
    i.text = std::move(text);
    i.ticked = ticked;
    i.enabled = enabled;
    return i;
}

TEST(NativeMenu, BuildsItemsSeparatorsAndSubMenus)
{
    // The folder's id is 0, the same value as a dismissal; the ids that can be chosen are on its
    // sub-items.
    NativeMenuItem folder = item(0, "Drums");
    folder.subItems = {item(1, "Kick"), item(2, "Snare", true)};
    NativeMenuItem separator;
    separator.separator = true;
    // The bytes ff and fe cannot occur in UTF-8, so the last label must be replaced before it
    // becomes a JUCE string.
    const auto menu = vantor::ui::buildMenu({folder, separator, item(7, "Save", false, false), item(8, "\xff\xfe")});

    juce::PopupMenu::MenuItemIterator it(menu);
    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.getItem().text, "Drums");
    ASSERT_NE(it.getItem().subMenu, nullptr);
    juce::PopupMenu::MenuItemIterator sub(*it.getItem().subMenu);
    // The iterator starts before the first item, so next() has to succeed before getItem() may be
    // read.
    ASSERT_TRUE(sub.next());
    EXPECT_EQ(sub.getItem().itemID, 1);
    ASSERT_TRUE(sub.next());
    EXPECT_TRUE(sub.getItem().isTicked);
    ASSERT_TRUE(it.next());
    EXPECT_TRUE(it.getItem().isSeparator);
    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.getItem().itemID, 7);
    EXPECT_FALSE(it.getItem().isEnabled);
    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.getItem().text, "") << "a label that is not UTF-8 shows empty";
    EXPECT_FALSE(it.next());
}

TEST(NativeMenu, WithoutAWindowTheCallbackGetsZeroOnce)
{
    juce::Component offScreen;
    // Starting at -1 shows that the 0 came from the callback. The lambda captures these locals by
    // reference, and the checks rely on it having run before showNativeMenu() returns.
    int calls = 0, chosen = -1;
    vantor::ui::showNativeMenu(offScreen, {0, 0, 1, 1}, {item(1, "One")}, 90, [&](int id)
                               {
                                   ++calls;
                                   chosen = id;
                               });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(chosen, 0);
}
} // namespace
