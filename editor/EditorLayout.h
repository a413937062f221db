#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>

class UserState;

namespace vantor::ui
{
/** One of the editor's four sizes, with the zoom step of the same row. */
struct EditorSizeRow
{
    int width;
    int height; ///< nominal height, lower panel closed
    const char* label;
    float zoom;
    const char* zoomLabel;
};

inline constexpr std::array<EditorSizeRow, 4> kEditorSizes{{{850, 450, "Small", 0.75f, "75%"},
                                                            {1000, 500, "Medium", 1.0f, "100%"},
                                                            {1250, 600, "Large", 1.25f, "125%"},
                                                            {1500, 700, "X-Large", 1.5f, "150%"}}};

/** The row of a width and nominal height; any pair that is not one of the four is Medium. */
int editorSizeIndex(int width, int height);

/** Rounds to the nearest integer, halves to the even neighbour (637.5 -> 638, 1062.5 -> 1062). */
int roundHalfEven(double value);

/** The height with the page's lower panel open: 1.4 times the nominal height. */
int expandedHeight(int nominalHeight);

/** The layout the page is shown at: its width, the nominal height of its size and
    the height actually shown (larger while the lower panel is open). */
class EditorLayout
{
public:
    int baseWidth = 1000;
    int windowHeight = 500;
    int baseHeight = 500;

    bool isExpanded() const { return windowHeight < baseHeight; }

    /** Takes one of the four sizes (unknown pairs become Medium) at a zoom clamped to
        0.75..1.5, remembers size and zoom in the user's settings, and returns the
        window's pixel size. */
    juce::Point<int> apply(UserState& user, int width, int height, float scale, int shownHeight);

    /** The opening size: the remembered one, lower panel closed. */
    juce::Point<int> applyRemembered(UserState& user);

    /** The page's "resize" action; missing or non-positive values fall back to the
        remembered height and the Medium width, a missing scale to the smallest zoom. */
    juce::Point<int> applyResize(UserState& user, const juce::var& payload);

    /** The size menu's choice: ids 1-4 pick a zoom, 101-104 a size (keeping the lower
        panel as it is); returns false, changing nothing, for any other id. */
    bool applyMenuChoice(UserState& user, int id, juce::Point<int>& windowSize);
};
} // namespace vantor::ui
