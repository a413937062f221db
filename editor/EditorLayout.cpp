/*
 * Reduces every size request to one row of the size table plus a zoom. Opening, page resize and
 * menu choice each work out a row and a shown height, then go through apply(), which stores the
 * layout, remembers it and returns scaled pixels. The stored fields stay unscaled.
 */
#include "EditorLayout.h"

#include "PageFields.h"
#include "UserState.h"

#include <cmath>

namespace vantor::ui
{
int editorSizeIndex(int width, int height)
{
    // Row 1 needs no test because it is also the fallback. Both values must match: 1000 x 600
    // gives 1.
    for (int i : {0, 2, 3})
        if (kEditorSizes[static_cast<size_t>(i)].width == width && kEditorSizes[static_cast<size_t>(i)].height == height)
            return i;
    return 1;
}

int roundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

int expandedHeight(int nominalHeight) { return roundHalfEven(1.4 * nominalHeight); }

juce::Point<int> EditorLayout::apply(UserState& user, int width, int height, float scale, int shownHeight)
{
    const auto& row = kEditorSizes[static_cast<size_t>(editorSizeIndex(width, height))];
    scale = juce::jlimit(0.75f, 1.5f, scale);
    user.rememberEditorSize(row.width, row.height, scale);

    baseWidth = row.width;
    windowHeight = row.height;
    baseHeight = shownHeight;
    // Medium with the lower panel open at zoom 0.75 gives 0.75 * 1000 by 0.75 * 700, so 750 x 525.
    return {roundHalfEven(static_cast<double>(scale) * baseWidth), roundHalfEven(static_cast<double>(scale) * baseHeight)};
}

juce::Point<int> EditorLayout::applyRemembered(UserState& user)
{
    const auto remembered = user.editorSize();
    const auto& row = kEditorSizes[static_cast<size_t>(editorSizeIndex(remembered.width, remembered.height))];
    return apply(user, remembered.width, remembered.height, remembered.scale, row.height);
}

juce::Point<int> EditorLayout::applyResize(UserState& user, const juce::var& payload)
{
    const int requestedShown = intField(payload, "baseHeight").value_or(0);
    int width = intField(payload, "baseWidth").value_or(0);
    int height = intField(payload, "windowHeight").value_or(0);
    const auto scale = static_cast<float>(numberField(payload, "scale").value_or(0.0));
    if (height < 1)
        height = user.editorSize().height;
    if (width < 1)
        width = 1000;

    // Only whether the panel is open is taken from the page's heights: 1250 x 600 with a shown
    // height of 840 counts as expanded, and the height is then recomputed from the row.
    const auto& row = kEditorSizes[static_cast<size_t>(editorSizeIndex(width, height))];
    // The page's own shown height is only compared: the native side decides the size.
    const bool expanded = height < requestedShown;
    return apply(user, row.width, row.height, scale, expanded ? expandedHeight(row.height) : row.height);
}

bool EditorLayout::applyMenuChoice(UserState& user, int id, juce::Point<int>& windowSize)
{
    if (id >= 1 && id <= 4)
    {
        windowSize = apply(user, baseWidth, windowHeight, kEditorSizes[static_cast<size_t>(id - 1)].zoom, baseHeight);
        return true;
    }
    if (id >= 101 && id <= 104)
    {
        // isExpanded() is evaluated before apply() overwrites the heights it compares, so the
        // panel state carries over to the new row.
        const auto& row = kEditorSizes[static_cast<size_t>(id - 101)];
        windowSize = apply(user, row.width, row.height, user.editorSize().scale,
                           isExpanded() ? expandedHeight(row.height) : row.height);
        return true;
    }
    return false;
}
} // namespace vantor::ui
