#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "Stage.h"

#include <atomic>

namespace vantor
{
/** Raw values of one bookend's eleven stage parameters ("start…" or "end…").
    A pointer is null when the parameter tree has no such id. */
struct BookendParams
{
    std::atomic<float>* type = nullptr;
    std::atomic<float>* threshold = nullptr;
    std::atomic<float>* ratio = nullptr;
    std::atomic<float>* attack = nullptr;
    std::atomic<float>* release = nullptr;
    std::atomic<float>* knee = nullptr;
    std::atomic<float>* drive = nullptr;
    std::atomic<float>* link = nullptr;
    std::atomic<float>* focus = nullptr;
    std::atomic<float>* look = nullptr;
    std::atomic<float>* mix = nullptr;

    static BookendParams lookUp(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
};

/** The 20 ms ramps of the bookend values that would click if they jumped. */
struct BookendSmoothed
{
    juce::SmoothedValue<float> threshold, ratio, drive, link, focus;

    /** Ramps of floor(0.02 fs) steps, standing at the parameters' current values. */
    void reset(double sampleRate, const BookendParams& params);

    /** New targets from the parameters; an unchanged target leaves its ramp alone. */
    void setTargets(const BookendParams& params);

    bool isSmoothing() const;
};

/** The bookend Stage record from its parameters, advancing each ramp by one step.
    Pure ignores the drive parameter (0.25); ratios below 1.0001 are raised to it. */
Stage buildBookend(const BookendParams& params, BookendSmoothed& smoothed);
} // namespace vantor
