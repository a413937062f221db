#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

namespace vantor::ui
{
/** One item of a native pop-up menu. */
struct NativeMenuItem
{
    /** Reported when chosen; 0 for separators and sub-menu parents. */
    int id = 0;
    /** UTF-8 label; a label that is not valid UTF-8 shows as an empty item. */
    std::string text;
    bool enabled = true;
    bool ticked = false;
    /** A separator line; the other fields are ignored. */
    bool separator = false;
    /** When not empty the item opens this sub-menu and cannot be chosen itself. */
    std::vector<NativeMenuItem> subItems;
};

/** The pop-up menu for items (ids, labels, enabled and ticked states, separators,
    nested sub-menus). */
juce::PopupMenu buildMenu(const std::vector<NativeMenuItem>& items);

/** Shows a pop-up menu with its top-left corner at the bottom-left of anchor (in
    component's coordinates), at least minimumWidth wide, and calls callback exactly
    once: with the chosen item's id, or 0 when nothing was chosen or no menu could be
    shown (component not on screen). A plug-in must not run a modal loop inside its
    host, so the menu runs asynchronously: this returns at once and callback runs on
    the message thread when the menu closes. */
void showNativeMenu(juce::Component& component, juce::Rectangle<int> anchor, std::vector<NativeMenuItem> items,
                    int minimumWidth, std::function<void(int)> callback);

/** The anchor of a menu that the page asks for: its anchorX, anchorY, anchorWidth
    and anchorHeight rounded to integers (width and height at least 1, missing ones
    counting as 0); without numeric anchorX and anchorY, a 1 x 1 rectangle at
    mouseInBrowser. */
juce::Rectangle<int> menuAnchor(const juce::var& payload, juce::Point<float> mouseInBrowser);
} // namespace vantor::ui
