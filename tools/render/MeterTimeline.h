#pragma once

#include "AnalyzerFrames.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <vector>

namespace vantor::render
{
/** Levels and gain reduction of a render gathered into equal slices of time: the
    report uses one-second slices, the plot as many as it has columns. Times are in
    samples of the output, which lines up with the input. */
class MeterTimeline
{
public:
    static constexpr int kMaxStages = AnalyzerFrames::kMaxStages;

    /** A peak and the sum behind a mean. */
    struct Statistic
    {
        float peak = 0.0f;
        double sum = 0.0;

        void add(float value);
        double mean(int count) const { return count > 0 ? sum / count : 0.0; }
    };

    /** The audio's peak and its mean square over every channel. */
    struct Levels
    {
        float peak = 0.0f;
        double squares = 0.0;
        juce::int64 values = 0;

        double rms() const { return values > 0 ? std::sqrt(squares / static_cast<double>(values)) : 0.0; }
    };

    struct Slice
    {
        Levels input, output;

        int frames = 0;
        Statistic chainDownward, chainUpward;
        std::array<Statistic, kMaxStages> stageDownward{};
        /** Each stage's reduction added to those before it, in the frame where the
            chain reduced most: stacked, they add up to the chain's peak. */
        std::array<float, kMaxStages> hardestCumulative{};
    };

    MeterTimeline(juce::int64 totalSamples, juce::int64 sliceSamples);

    /** count samples of channels 0..channels-1 from startSample, at output time time. */
    void addInput(const juce::AudioBuffer<float>& buffer, int channels, int startSample, int count, juce::int64 time);
    void addOutput(const juce::AudioBuffer<float>& buffer, int channels, int startSample, int count,
                   juce::int64 time);
    void addFrame(const AnalyzerFrame& frame, juce::int64 time);

    const std::vector<Slice>& getSlices() const { return slices; }
    juce::int64 getSliceSamples() const { return sliceSamples; }
    juce::int64 getTotalSamples() const { return totalSamples; }
    /** The most stages any frame reported. */
    int getStageCount() const { return stageCount; }

    /** The chain's gain reduction over the whole render: peak and mean over all frames. */
    float peakReduction() const;
    double meanReduction() const;

private:
    Slice& sliceAt(juce::int64 time);
    void addAudio(const juce::AudioBuffer<float>& buffer, int channels, int startSample, int count,
                  juce::int64 time, Levels Slice::*levels);

    juce::int64 totalSamples, sliceSamples;
    std::vector<Slice> slices;
    int stageCount = 0;
};

/** dBFS of a magnitude, with -100 dB standing for silence. */
float levelDb(double magnitude);
} // namespace vantor::render
