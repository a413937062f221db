/*
 * Draws a timeline as an image with two panels sharing one time axis: levels above, gain reduction
 * by stage below. Both panels map slices and values to pixels through the same small type, so grid
 * lines and curves agree. Frames and grids are painted first, then the filled curves over them,
 * then the legends. The slice length for the timeline is chosen here as well and must be asked for
 * before rendering, since the timeline is filled during the render. The finished image is encoded
 * in memory and then written in one go.
 */
#include "RenderPlot.h"

#include "AudioFiles.h"

#include <cmath>

namespace vantor::render
{
namespace
{
constexpr float kLevelFloorDb = -48.0f;
constexpr int kLeft = 70, kRight = 24, kTop = 64, kBottom = 40, kPanelGap = 34;

// The editor's palette: white ground, dark ink, the Start orange and the End blue.
const juce::Colour kBackground{0xffffffff}, kPanel{0xfff5f6f8}, kGrid{0xffe2e4e8}, kText{0xff2a2d34},
    kMutedText{0xff6b6f78}, kInput{0xffc9ccd3}, kOutput{0xff2a2d34};

/** Start orange to End blue, turning through magenta as the editor's analyser does,
    so the middle stages stay vivid instead of greying out. */
juce::Colour stageColour(int stage, int stageCount)
{
    const juce::Colour start{0xffff7916}, end{0xff0078ff};
    // A single stage has no span to divide by, so it takes the start colour.
    if (stageCount < 2)
        return start;
    const float t = static_cast<float>(stage) / static_cast<float>(stageCount - 1);
    // Subtracting 1 from the end hue makes the path run backwards through red and magenta rather
    // than forwards through green. The hues are about 0.07 and 0.59, so halfway gives -0.17, which
    // wraps to 0.83, a magenta.
    const float hue = start.getHue() + ((end.getHue() - 1.0f) - start.getHue()) * t;
    return juce::Colour::fromHSV(hue < 0.0f ? hue + 1.0f : hue, 0.9f, 0.95f, 1.0f);
}

juce::String clockText(double seconds)
{
    const int whole = static_cast<int>(std::round(seconds));
    return juce::String(whole / 60) + ":" + juce::String(whole % 60).paddedLeft('0', 2);
}

/** A round tick spacing giving at most about ten ticks. */
double timeStep(double seconds)
{
    // Takes the first step that gives ten intervals or fewer: 45 seconds is 22.5 steps of 2 but 9
    // steps of 5, so ticks fall every 5 seconds. Beyond five hours the spacing is one hour.
    for (double step : {0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0})
        if (seconds / step <= 10.0)
            return step;
    return 3600.0;
}

/** Maps slices to x and values to y inside one panel. */
struct Panel
{
    juce::Rectangle<float> area;
    // Top may be the larger or the smaller value, but the two must differ, because y divides by
    // their distance.
    float top, bottom; // the values at the panel's top and bottom edges
    size_t slices;

    float x(size_t slice) const
    {
        // Half a slice is added to hit the middle of its column: with 4 slices over 400 pixels,
        // the first sits at 50.
        return area.getX() + area.getWidth() * (static_cast<float>(slice) + 0.5f) / static_cast<float>(slices);
    }
    float y(float value) const
    {
        // Values beyond the panel are held at its edge. The limits are sorted first because top
        // can exceed bottom: with 0 above and -48 below, -12 gives 0.25, a quarter of the way
        // down.
        const float t = (juce::jlimit(std::min(top, bottom), std::max(top, bottom), value) - top) / (bottom - top);
        return area.getY() + t * area.getHeight();
    }
};

/** A filled area between the baseline value and value(slice). */
template <typename ValueOf>
juce::Path areaPath(const Panel& panel, float baseline, ValueOf value)
{
    // The outline begins and ends on the baseline at the panel's edges, while the points sit at
    // slice centres, so the first and last half columns slope.
    juce::Path path;
    path.startNewSubPath(panel.area.getX(), panel.y(baseline));
    for (size_t i = 0; i < panel.slices; ++i)
        path.lineTo(panel.x(i), panel.y(value(i)));
    path.lineTo(panel.area.getRight(), panel.y(baseline));
    path.closeSubPath();
    return path;
}

void drawPanelFrame(juce::Graphics& g, const Panel& panel, const juce::String& label, float gridStep,
                    const juce::String& unit)
{
    g.setColour(kPanel);
    g.fillRect(panel.area);
    g.setFont(juce::FontOptions(13.0f));
    const float low = std::min(panel.top, panel.bottom), high = std::max(panel.top, panel.bottom);
    // Starts at the first multiple of the step inside the panel: -48 to 0 in steps of 12 gives
    // five lines. The small margin keeps the last line when repeated addition overshoots slightly.
    for (float v = std::ceil(low / gridStep) * gridStep; v <= high + 1.0e-3f; v += gridStep)
    {
        const float y = panel.y(v);
        g.setColour(kGrid);
        g.drawHorizontalLine(juce::roundToInt(y), panel.area.getX(), panel.area.getRight());
        g.setColour(kMutedText);
        g.drawText(juce::String(juce::roundToInt(v)) + unit, juce::Rectangle<float>(0.0f, y - 8.0f, kLeft - 8.0f, 16.0f),
                   juce::Justification::centredRight);
    }
    g.setColour(kText);
    g.setFont(juce::FontOptions(14.0f, juce::Font::bold));
    g.drawText(label, panel.area.withHeight(20.0f).translated(0.0f, -22.0f), juce::Justification::centredLeft);
}

/** Vertical grid lines through both panels, labelled below the lower one. */
void drawTimeAxis(juce::Graphics& g, const juce::Rectangle<float>& upper, const juce::Rectangle<float>& lower,
                  double seconds)
{
    g.setFont(juce::FontOptions(13.0f));
    const double step = timeStep(seconds);
    // A length of zero still draws one tick, at the left edge. The tiny margin keeps a tick that
    // falls exactly on the end.
    for (double t = 0.0; t <= seconds + 1.0e-9; t += step)
    {
        const float x = lower.getX() + static_cast<float>(seconds > 0.0 ? t / seconds : 0.0) * lower.getWidth();
        g.setColour(kGrid);
        g.drawVerticalLine(juce::roundToInt(x), upper.getY(), upper.getBottom());
        g.drawVerticalLine(juce::roundToInt(x), lower.getY(), lower.getBottom());
        g.setColour(kMutedText);
        // Steps below a second need decimals, since clockText rounds to whole seconds and would
        // repeat labels.
        const auto text = step < 1.0 ? juce::String(t, 2) + " s" : clockText(t);
        g.drawText(text, juce::Rectangle<float>(x - 40.0f, lower.getBottom() + 6.0f, 80.0f, 16.0f),
                   juce::Justification::centred);
    }
}

void drawLegend(juce::Graphics& g, juce::Rectangle<float> area,
                const std::vector<std::pair<juce::String, juce::Colour>>& entries)
{
    g.setFont(juce::FontOptions(13.0f));
    float x = area.getRight();
    // Works from the right edge leftwards through the reversed list, so the legend ends flush
    // right yet reads in its given order.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    {
        // The extra 30 pixels hold the 17 for the colour square and its gap, and 13 of space
        // before the next entry.
        const float width = juce::GlyphArrangement::getStringWidth(g.getCurrentFont(), it->first) + 30.0f;
        x -= width;
        g.setColour(it->second);
        g.fillRoundedRectangle(x, area.getY() + 4.0f, 12.0f, 12.0f, 2.0f);
        g.setColour(kText);
        g.drawText(it->first, juce::Rectangle<float>(x + 17.0f, area.getY(), width - 17.0f, 20.0f),
                   juce::Justification::centredLeft);
    }
}

/** A stage's stacked reduction per slice; a slice without a frame repeats the one
    before, so the curve has no false gaps. */
std::vector<float> hardestStageSums(const MeterTimeline& timeline, int stage)
{
    const auto& slices = timeline.getSlices();
    std::vector<float> values(slices.size(), 0.0f);
    // Slices before the first frame stay at zero, having nothing earlier to repeat.
    float last = 0.0f;
    for (size_t i = 0; i < slices.size(); ++i)
    {
        if (slices[i].frames > 0)
            last = slices[i].hardestCumulative[static_cast<size_t>(stage)];
        values[i] = last;
    }
    return values;
}
} // namespace

juce::int64 RenderPlot::sliceSamplesFor(juce::int64 totalSamples, double sampleRate)
{
    const auto columns = static_cast<juce::int64>(kWidth - kLeft - kRight);
    const auto framePeriod = std::max<juce::int64>(1, static_cast<juce::int64>(std::round(sampleRate / 60.0)));
    // Uses no more slices than there are pixel columns, rounding the length up so the end still
    // fits. A slice is never shorter than a sixtieth of a second, 800 samples at 48 kHz, so short
    // renders get fewer, wider columns.
    return std::max(framePeriod, (totalSamples + columns - 1) / columns);
}

juce::Image RenderPlot::draw(const MeterTimeline& timeline, double sampleRate, const juce::String& title,
                             const juce::String& subtitle)
{
    juce::Image image(juce::Image::RGB, kWidth, kHeight, true);
    juce::Graphics g(image);
    g.fillAll(kBackground);

    g.setColour(kText);
    g.setFont(juce::FontOptions(20.0f, juce::Font::bold));
    g.drawText(title, kLeft, 10, kWidth - kLeft - kRight, 24, juce::Justification::centredLeft);
    g.setColour(kMutedText);
    g.setFont(juce::FontOptions(14.0f));
    g.drawText(subtitle, kLeft, 34, kWidth - kLeft - kRight, 18, juce::Justification::centredLeft);

    const auto& slices = timeline.getSlices();
    const float plotHeight = static_cast<float>(kHeight - kTop - kBottom - kPanelGap);
    const juce::Rectangle<float> levelArea(kLeft, kTop + 10.0f, kWidth - kLeft - kRight, plotHeight * 0.5f - 10.0f);
    const juce::Rectangle<float> reductionArea(kLeft, levelArea.getBottom() + kPanelGap, levelArea.getWidth(),
                                               plotHeight * 0.5f);
    const int stages = std::max(1, timeline.getStageCount());
    // Rounds the deepest reduction up to a multiple of 3 so the curve never leaves the panel: 7.2
    // dB gives 9. The minimum of 6 stops slight reduction from filling the panel and keeps its
    // edges apart when there is none.
    const float deepest = std::max(6.0f, std::ceil(timeline.peakReduction() / 3.0f) * 3.0f);
    const Panel levels{levelArea, 0.0f, kLevelFloorDb, slices.size()};
    const Panel reduction{reductionArea, 0.0f, deepest, slices.size()};

    drawPanelFrame(g, levels, "Level (peak, dBFS)", 12.0f, " dB");
    drawPanelFrame(g, reduction, "Gain reduction by stage (dB)", deepest > 24.0f ? 6.0f : 3.0f, " dB");
    const double seconds = sampleRate > 0.0 ? static_cast<double>(timeline.getTotalSamples()) / sampleRate : 0.0;
    drawTimeAxis(g, levelArea, reductionArea, seconds);

    // Levels: input behind, output in front.
    g.setColour(kInput.withAlpha(0.9f));
    // Silence comes back as -100 dB and is held at the panel's floor by Panel::y.
    g.fillPath(areaPath(levels, kLevelFloorDb, [&](size_t i) { return levelDb(slices[i].input.peak); }));
    const auto output = areaPath(levels, kLevelFloorDb, [&](size_t i) { return levelDb(slices[i].output.peak); });
    g.setColour(kOutput.withAlpha(0.18f));
    g.fillPath(output);
    g.setColour(kOutput);
    g.strokePath(output, juce::PathStrokeType(1.4f));
    drawLegend(g, levelArea.withHeight(20.0f).translated(0.0f, -24.0f), {{"Input", kInput}, {"Output", kOutput}});

    // Gain reduction grows downwards like a meter; each stage is drawn over the ones after it.
    std::vector<std::pair<juce::String, juce::Colour>> legend;
    // Each area reaches from zero to the running total, so the order must go from last to first.
    // With totals of 2, 5 and 6 dB, the later fills cover the earlier ones and leave bands of 2, 3
    // and 1 dB; the other way round, the last stage would hide the rest.
    for (int s = stages - 1; s >= 0; --s)
    {
        const auto values = hardestStageSums(timeline, s);
        g.setColour(stageColour(s, stages));
        g.fillPath(areaPath(reduction, 0.0f, [&](size_t i) { return values[i]; }));
    }
    for (int s = 0; s < stages; ++s)
    {
        // Four stages read "1 Start", "2", "3" and "4 End".
        const auto name = stages == 1 ? juce::String("Stage 1")
                          : s == 0 ? juce::String("1 Start")
                          : s == stages - 1 ? juce::String(s + 1) + " End"
                                            : juce::String(s + 1);
        legend.emplace_back(name, stageColour(s, stages));
    }
    drawLegend(g, reductionArea.withHeight(20.0f).translated(0.0f, -24.0f), legend);
    return image;
}

MaybeError RenderPlot::writePng(const juce::Image& image, const juce::File& file)
{
    // Encoding into memory first means a failure here returns before the target file is touched.
    juce::MemoryOutputStream bytes;
    if (! juce::PNGImageFormat().writeImageToStream(image, bytes))
        return outputError("cannot encode the plot for \"" + file.getFullPathName() + "\"");
    return replaceFileAtomically(file, bytes.getMemoryBlock());
}
} // namespace vantor::render
