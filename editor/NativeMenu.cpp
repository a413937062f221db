/*
 * Turns a list of item descriptions into a JUCE pop-up menu, shows it beside a rectangle, and
 * works out that rectangle from a page message. showNativeMenu() converts its anchor from
 * component to screen coordinates before the menu from buildMenu() opens asynchronously. The
 * result travels through one shared callback object, so a menu that cannot open still reports 0 to
 * its caller.
 */
#include "NativeMenu.h"

#include "PageFields.h"

#include <cmath>

namespace vantor::ui
{
namespace
{
juce::String labelOf(const std::string& text)
{
    // fromUTF8() requires valid UTF-8, so the bytes are checked before they are converted.
    if (! juce::CharPointer_UTF8::isValidString(text.data(), static_cast<int>(text.size())))
        return {};
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

/** Ensures a callback runs once, whichever way the menu ends. */
class OnceCallback
{
public:
    explicit OnceCallback(std::function<void(int)> callbackToUse) : callback(std::move(callbackToUse)) {}

    void operator()(int id)
    {
        // The member is emptied before the call, so a second call, even one made from inside the
        // callback, finds nothing to run.
        if (auto pending = std::exchange(callback, nullptr))
            pending(id);
    }

private:
    std::function<void(int)> callback;
};
} // namespace

juce::PopupMenu buildMenu(const std::vector<NativeMenuItem>& items)
{
    juce::PopupMenu menu;
    for (const auto& item : items)
    {
        if (item.separator)
        {
            menu.addSeparator();
            continue;
        }
        if (! item.subItems.empty())
        {
            // No result id is passed, so the parent keeps 0 and cannot be chosen.
            menu.addSubMenu(labelOf(item.text), buildMenu(item.subItems), item.enabled, nullptr, item.ticked);
            continue;
        }
        juce::PopupMenu::Item entry(labelOf(item.text));
        entry.itemID = item.id;
        // Only positive ids can be chosen; anything else is shown but inert.
        entry.isEnabled = item.enabled && item.id > 0;
        entry.isTicked = item.ticked;
        menu.addItem(std::move(entry));
    }
    return menu;
}

void showNativeMenu(juce::Component& component, juce::Rectangle<int> anchor, std::vector<NativeMenuItem> items,
                    int minimumWidth, std::function<void(int)> callback)
{
    // std::function needs a copyable target; through the shared pointer its copies use the same
    // run-once state.
    auto once = std::make_shared<OnceCallback>(std::move(callback));
    // On this path the callback runs before this function returns.
    if (component.getPeer() == nullptr || ! component.isShowing())
    {
        (*once)(0);
        return;
    }

    const auto screenArea = component.localAreaToGlobal(anchor);
    const auto options = juce::PopupMenu::Options()
                             .withTargetScreenArea(screenArea)
                             .withMinimumWidth(minimumWidth)
                             .withPreferredPopupDirection(juce::PopupMenu::Options::PopupDirection::downwards);
    buildMenu(items).showMenuAsync(options, [once](int chosen) { (*once)(std::max(chosen, 0)); });
}

juce::Rectangle<int> menuAnchor(const juce::var& payload, juce::Point<float> mouseInBrowser)
{
    const auto x = numberField(payload, "anchorX");
    const auto y = numberField(payload, "anchorY");
    if (! x || ! y)
        return {juce::roundToInt(mouseInBrowser.x), juce::roundToInt(mouseInBrowser.y), 1, 1};

    // Clamping before rounding keeps the result inside int: 3e12 becomes 1000000000, while 12.6
    // becomes 13.
    auto rounded = [](double value) { return static_cast<int>(std::lround(juce::jlimit(-1.0e9, 1.0e9, value))); };
    const int width = std::max(1, rounded(numberField(payload, "anchorWidth").value_or(0.0)));
    const int height = std::max(1, rounded(numberField(payload, "anchorHeight").value_or(0.0)));
    return {rounded(*x), rounded(*y), width, height};
}
} // namespace vantor::ui
