#pragma once

#include "MeterTimeline.h"
#include "ToolError.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <vector>

class VantorProcessor;

namespace vantor::render
{
/** Runs the processor over a file block by block, as a host would, and writes the
    result so that it lines up with the input: the first `latency` processed samples
    are dropped and as many silent samples are fed after the input to flush the tail.
    Like a host that plays silence before the song starts, it first runs half a
    second of silence, so the look-ahead delays and the make-up gain have settled on
    their settings when the input's first sample arrives.
    Memory stays at a few blocks whatever the file's length. */
class StreamingRender
{
public:
    /** Called after every block with the input samples consumed so far and in all. */
    using Progress = std::function<void(juce::int64 done, juce::int64 total)>;

    /** Sets the processor's buses to the input's channels (the sidechain bus to the
        key's, or disabled without one) and prepares it for the input's rate and
        blockSize. Parameters should be set before, so that no ramp runs at the start. */
    StreamingRender(VantorProcessor& processor, juce::AudioFormatReader& input,
                    juce::AudioFormatReader* sidechain, int blockSize);

    int getLatencySamples() const { return latency; }

    /** Timelines to feed; each sees every input and output sample and every frame. */
    void addTimeline(MeterTimeline& timeline) { timelines.push_back(&timeline); }

    /** Renders the whole input into writer. Stops early, with ExitCode::interrupted,
        once cancel becomes true. */
    MaybeError run(juce::AudioFormatWriter& writer, const std::atomic<bool>& cancel, const Progress& progress);

private:
    /** Fills the buffer with count samples from inputPosition; silence before and after the file. */
    void readBlock(juce::int64 inputPosition, int count);
    void collectFrames();
    juce::AudioBuffer<float> channelsOf(int firstChannel, int channels, int count);

    VantorProcessor& processor;
    juce::AudioFormatReader& input;
    juce::AudioFormatReader* sidechain;
    int blockSize;
    int mainChannels, sidechainChannels;
    int latency = 0;
    juce::int64 preRoll = 0; // silent samples before the input, a whole number of blocks
    juce::AudioBuffer<float> buffer;
    std::vector<MeterTimeline*> timelines;
    int framesSeen = 0;     // the processor's frame sequence when we last looked
    juce::int64 framesTaken = 0; // frames since prepare: frame k covers processed samples [k, k + 1) periods
};
} // namespace vantor::render
