/*
 * Turns one bookend's raw parameters into the Stage record that the cascade runs. lookUp gathers
 * the parameter pointers, reset stands the five ramps at the current values, and setTargets later
 * aims them at new ones. buildBookend takes one step of each ramp per call, so the call rate sets
 * the glide time: one call per host sample gives 20 ms. Type, attack, release, knee, look and mix
 * have no ramp and take effect at the next build.
 */
#include "Bookends.h"

#include "RawParameter.h"

#include <cmath>

namespace vantor
{
namespace
{
constexpr int kPure = 0;

void resetRamp(juce::SmoothedValue<float>& ramp, double sampleRate, const std::atomic<float>* value)
{
    // A whole number of host samples, so the ramp ends on a sample boundary.
    const int steps = static_cast<int>(std::floor(0.02 * sampleRate));
    // At 11025 Hz, 0.02 * 11025 = 220.5 becomes 220 steps.
    ramp.reset(steps);
    ramp.setCurrentAndTargetValue(loadRaw(value));
}
} // namespace

BookendParams BookendParams::lookUp(juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    auto raw = [&](const char* suffix) { return tree.getRawParameterValue(prefix + suffix); };
    // Filled by position, so this order must match the field order of BookendParams. A prefix of
    // "start" makes the first id "startType".
    return {raw("Type"),  raw("Threshold"), raw("Ratio"), raw("Attack"), raw("Release"), raw("Knee"),
            raw("Drive"), raw("Link"),      raw("Focus"), raw("Look"),   raw("Mix")};
}

void BookendSmoothed::reset(double sampleRate, const BookendParams& params)
{
    resetRamp(threshold, sampleRate, params.threshold);
    resetRamp(ratio, sampleRate, params.ratio);
    resetRamp(drive, sampleRate, params.drive);
    resetRamp(link, sampleRate, params.link);
    resetRamp(focus, sampleRate, params.focus);
}

void BookendSmoothed::setTargets(const BookendParams& params)
{
    threshold.setTargetValue(loadRaw(params.threshold));
    ratio.setTargetValue(loadRaw(params.ratio));
    drive.setTargetValue(loadRaw(params.drive));
    link.setTargetValue(loadRaw(params.link));
    focus.setTargetValue(loadRaw(params.focus));
}

bool BookendSmoothed::isSmoothing() const
{
    return threshold.isSmoothing() || ratio.isSmoothing() || drive.isSmoothing() || link.isSmoothing() ||
           focus.isSmoothing();
}

Stage buildBookend(const BookendParams& params, BookendSmoothed& smoothed)
{
    Stage stage;
    const int type = juce::jlimit(0, 6, static_cast<int>(loadRaw(params.type)));
    applyStageType(stage, type); // also bandIndependence (Smash) and phaseRotation (Punchy)

    stage.threshold = smoothed.threshold.getNextValue();
    stage.ratio = std::max(smoothed.ratio.getNextValue(), 1.0001f);
    stage.attack = loadRaw(params.attack);
    stage.release = loadRaw(params.release);
    stage.knee = loadRaw(params.knee);

    // The ramp is stepped for Pure as well, though its value is then unused. Left unread it would
    // never arrive, and isSmoothing() would stay true.
    const float drive = smoothed.drive.getNextValue();
    stage.drive = type == kPure ? 0.25f : juce::jlimit(0.0f, 1.0f, drive);
    stage.link = juce::jlimit(0.0f, 1.0f, smoothed.link.getNextValue());
    stage.focus = juce::jlimit(-1.0f, 1.0f, smoothed.focus.getNextValue());
    stage.look = juce::jlimit(-5.0f, 5.0f, loadRaw(params.look));
    stage.mix = juce::jlimit(0.0f, 1.0f, loadRaw(params.mix));
    return stage;
}
} // namespace vantor
