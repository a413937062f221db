#pragma once

#include "MeterTimeline.h"

#include <juce_core/juce_core.h>

namespace vantor::render
{
/** What a render did, for the summary, the report and the plot. */
struct RenderFacts
{
    juce::File input, output;
    juce::String preset;            // as the user named it
    juce::StringArray assignments;  // as given to --set
    juce::String sidechain;         // the key file's path, or empty
    double sampleRate = 0.0;
    int channels = 0;
    int bitsPerSample = 0;
    juce::String formatName;
    juce::int64 lengthInSamples = 0;
    int latencySamples = 0;
    double renderSeconds = 0.0;

    double durationSeconds() const { return sampleRate > 0.0 ? static_cast<double>(lengthInSamples) / sampleRate : 0.0; }
    double realTimeFactor() const { return renderSeconds > 0.0 ? durationSeconds() / renderSeconds : 0.0; }
};

/** The JSON report: the render's facts and summary, then one entry per second with
    input and output levels (peak and RMS, dBFS) and the gain reduction (peak and
    mean, dB) of the chain, of each stage, and the chain's upward gain. */
juce::String reportJson(const RenderFacts& facts, const MeterTimeline& perSecond);

/** A real-time factor as "1.5" below ten and "52" above: as many digits as it is worth. */
juce::String speedText(double factor);

/** The lines printed after a render: what was rendered, gain reduction, speed. */
juce::String summaryText(const RenderFacts& facts, const MeterTimeline& timeline);
} // namespace vantor::render
