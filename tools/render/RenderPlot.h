#pragma once

#include "MeterTimeline.h"
#include "ToolError.h"

#include <juce_graphics/juce_graphics.h>

namespace vantor::render
{
/** A picture of a render over time: input and output peak levels above, each stage's
    gain reduction stacked below (Start first), with a title, axes and a legend. */
class RenderPlot
{
public:
    static constexpr int kWidth = 1200;
    static constexpr int kHeight = 640;

    /** Slice length for a timeline that fills the plot's columns, but never shorter
        than one analyser frame, so every slice holds a frame. */
    static juce::int64 sliceSamplesFor(juce::int64 totalSamples, double sampleRate);

    static juce::Image draw(const MeterTimeline& timeline, double sampleRate, const juce::String& title,
                            const juce::String& subtitle);

    static MaybeError writePng(const juce::Image& image, const juce::File& file);
};
} // namespace vantor::render
