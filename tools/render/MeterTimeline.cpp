/*
 * Gathers a render's audio levels and gain reduction into slices of equal length, chosen by sample
 * time. Input and output audio share one routine that differs only in which levels of a slice it
 * fills, while each analyser frame goes to the single slice it falls in. The whole-render figures
 * are worked out from the slices when asked for.
 */
#include "MeterTimeline.h"

#include <cmath>

namespace vantor::render
{
void MeterTimeline::Statistic::add(float value)
{
    peak = std::max(peak, value);
    sum += value;
}

MeterTimeline::MeterTimeline(juce::int64 total, juce::int64 slice)
    : totalSamples(std::max<juce::int64>(0, total)), sliceSamples(std::max<juce::int64>(1, slice))
{
    // Rounds up so a partial last slice counts: 100 samples in slices of 48 need 3. An empty
    // render still gets one slice, which sliceAt relies on.
    slices.resize(static_cast<size_t>(std::max<juce::int64>(1, (totalSamples + sliceSamples - 1) / sliceSamples)));
}

MeterTimeline::Slice& MeterTimeline::sliceAt(juce::int64 time)
{
    // Times past the end land in the last slice instead of outside the vector.
    const auto index = juce::jlimit<juce::int64>(0, static_cast<juce::int64>(slices.size()) - 1, time / sliceSamples);
    return slices[static_cast<size_t>(index)];
}

void MeterTimeline::addAudio(const juce::AudioBuffer<float>& buffer, int channels, int startSample, int count,
                            juce::int64 time, Levels Slice::*levels)
{
    // A block may straddle two slices: split it where the next slice begins.
    while (count > 0)
    {
        auto& target = sliceAt(time).*levels;
        // With slices of 48000, a block of 512 at time 47900 puts 100 samples here and 412 in the
        // next slice.
        const int inSlice = static_cast<int>(std::min<juce::int64>(count, sliceSamples - time % sliceSamples));
        for (int c = 0; c < channels; ++c)
        {
            const float* samples = buffer.getReadPointer(c, startSample);
            for (int i = 0; i < inSlice; ++i)
            {
                target.peak = std::max(target.peak, std::abs(samples[i]));
                target.squares += static_cast<double>(samples[i]) * samples[i];
            }
        }
        target.values += static_cast<juce::int64>(channels) * inSlice;
        startSample += inSlice;
        count -= inSlice;
        time += inSlice;
    }
}

void MeterTimeline::addInput(const juce::AudioBuffer<float>& buffer, int channels, int startSample, int count,
                             juce::int64 time)
{
    addAudio(buffer, channels, startSample, count, time, &Slice::input);
}

void MeterTimeline::addOutput(const juce::AudioBuffer<float>& buffer, int channels, int startSample, int count,
                              juce::int64 time)
{
    addAudio(buffer, channels, startSample, count, time, &Slice::output);
}

void MeterTimeline::addFrame(const AnalyzerFrame& frame, juce::int64 time)
{
    auto& slice = sliceAt(time);
    const int stages = juce::jlimit(0, kMaxStages, static_cast<int>(frame.stageCount));
    stageCount = std::max(stageCount, stages);

    // Must run before chainDownward.add raises the peak, or no later frame would ever count as
    // harder.
    if (slice.frames == 0 || frame.chainDownward > slice.chainDownward.peak)
        slice.hardestCumulative = frame.cumulativeDownwardByStage;
    ++slice.frames;
    slice.chainDownward.add(frame.chainDownward);
    slice.chainUpward.add(frame.chainUpward);
    float before = 0.0f;
    for (int s = 0; s < stages; ++s)
    {
        const float cumulative = frame.cumulativeDownwardByStage[static_cast<size_t>(s)];
        // Stages arrive as running totals: 2, 5, 4 dB count as 2, 3 and 0 dB.
        slice.stageDownward[static_cast<size_t>(s)].add(std::max(0.0f, cumulative - before));
        before = cumulative;
    }
}

float MeterTimeline::peakReduction() const
{
    float peak = 0.0f;
    for (const auto& slice : slices)
        peak = std::max(peak, slice.chainDownward.peak);
    return peak;
}

double MeterTimeline::meanReduction() const
{
    double sum = 0.0;
    int frames = 0;
    for (const auto& slice : slices)
    {
        sum += slice.chainDownward.sum;
        frames += slice.frames;
    }
    // Dividing by all frames weights slices by their frame count.
    return frames > 0 ? sum / frames : 0.0;
}

float levelDb(double magnitude)
{
    // The threshold is exactly -100 dB, so the curve has no jump and zero never reaches the
    // logarithm.
    return magnitude > 1.0e-5 ? static_cast<float>(20.0 * std::log10(magnitude)) : -100.0f;
}
} // namespace vantor::render
