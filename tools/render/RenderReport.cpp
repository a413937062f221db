/*
 * Turns what is known about a finished render into two texts: a JSON report and a short console
 * summary. Both take the same facts but read their gain reduction from a MeterTimeline the caller
 * has already filled. The report also walks that timeline's slices and numbers them by position,
 * so its slices must be one second long; the summary uses just the overall peak and mean, so slice
 * length does not matter there.
 */
#include "RenderReport.h"

#include <cmath>

namespace vantor::render
{
namespace
{
// The mean needs the slice's frame count as its divisor, so pass the count of the slice that s
// belongs to.
juce::var statistic(const MeterTimeline::Statistic& s, int frames)
{
    // DynamicObject is reference counted: the var made on return takes hold of it, so nothing here
    // deletes it.
    auto* object = new juce::DynamicObject();
    object->setProperty("peak", s.peak);
    object->setProperty("mean", s.mean(frames));
    return object;
}

// stageCount limits how many entries of stageDownward are read, so it must not exceed that array's
// size. Levels pass through levelDb first, while the gain figures are written as stored.
juce::var secondEntry(const MeterTimeline::Slice& slice, int index, int stageCount)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("second", index);
    object->setProperty("inputPeakDb", levelDb(slice.input.peak));
    object->setProperty("inputRmsDb", levelDb(slice.input.rms()));
    object->setProperty("outputPeakDb", levelDb(slice.output.peak));
    object->setProperty("outputRmsDb", levelDb(slice.output.rms()));
    object->setProperty("gainReductionDb", statistic(slice.chainDownward, slice.frames));
    object->setProperty("upwardGainDb", statistic(slice.chainUpward, slice.frames));
    juce::Array<juce::var> stages;
    for (int s = 0; s < stageCount; ++s)
        stages.add(statistic(slice.stageDownward[static_cast<size_t>(s)], slice.frames));
    object->setProperty("stageGainReductionDb", stages);
    return object;
}

// Any count but one reads as stereo, the same split channelSetFor makes when the buses are set up.
juce::String channelText(int channels) { return channels == 1 ? "mono" : "stereo"; }

} // namespace

juce::String speedText(double factor)
{
    // 9.94 gives "9.9" and 52.4 gives "52". An unmeasured render time makes the factor 0, shown as
    // "0.0".
    return factor < 10.0 ? juce::String(factor, 1) : juce::String(juce::roundToInt(factor));
}

juce::String reportJson(const RenderFacts& facts, const MeterTimeline& perSecond)
{
    auto* root = new juce::DynamicObject();
    root->setProperty("input", facts.input.getFullPathName());
    root->setProperty("output", facts.output.getFullPathName());
    root->setProperty("preset", facts.preset);
    root->setProperty("settings", facts.assignments);
    // Left out entirely without a key file, so a reader of the report must test for the property.
    // The preset and settings are written even when empty.
    if (facts.sidechain.isNotEmpty())
        root->setProperty("sidechain", facts.sidechain);
    root->setProperty("sampleRate", facts.sampleRate);
    root->setProperty("channels", facts.channels);
    root->setProperty("durationSeconds", facts.durationSeconds());
    root->setProperty("latencySamples", facts.latencySamples);
    root->setProperty("stageCount", perSecond.getStageCount());
    root->setProperty("peakGainReductionDb", perSecond.peakReduction());
    root->setProperty("meanGainReductionDb", perSecond.meanReduction());
    root->setProperty("realTimeFactor", facts.realTimeFactor());

    juce::Array<juce::var> seconds;
    // Slice i becomes the entry for second i, so the order of the slices is the order in time.
    const auto& slices = perSecond.getSlices();
    for (size_t i = 0; i < slices.size(); ++i)
        seconds.add(secondEntry(slices[i], static_cast<int>(i), perSecond.getStageCount()));
    root->setProperty("seconds", seconds);
    // Two decimals are plenty for dB figures and keep the report small.
    return juce::JSON::toString(juce::var(root), juce::JSON::FormatOptions{}.withMaxDecimalPlaces(2)) + "\n";
}

juce::String summaryText(const RenderFacts& facts, const MeterTimeline& timeline)
{
    juce::String text;
    // An empty preset name is shown as Default here, whereas the JSON keeps it empty.
    text << facts.input.getFileName() << " -> " << facts.output.getFullPathName() << "\n"
         << "  " << juce::String(facts.durationSeconds(), 1) << " s, " << channelText(facts.channels) << ", "
         << juce::String(facts.sampleRate, 0) << " Hz, " << facts.bitsPerSample << "-bit " << facts.formatName
         << "; preset " << (facts.preset.isEmpty() ? juce::String("Default") : facts.preset);
    if (! facts.assignments.isEmpty())
        text << " with " << facts.assignments.joinIntoString(" ");
    if (facts.sidechain.isNotEmpty())
        text << "; keyed by " << juce::File(facts.sidechain).getFileName();
    // The latency counts as compensated because StreamingRender drops that many processed samples
    // before it writes.
    text << "\n  gain reduction: peak " << juce::String(timeline.peakReduction(), 1) << " dB, mean "
         << juce::String(timeline.meanReduction(), 1) << " dB; latency " << facts.latencySamples
         << " samples, compensated\n"
         << "  rendered in " << juce::String(facts.renderSeconds, 2) << " s ("
         << speedText(facts.realTimeFactor()) << "x real time)\n";
    return text;
}
} // namespace vantor::render
