/*
 * Drives the processor over the input in blocks and keeps three clocks in step: processed samples,
 * input samples (preRoll behind) and output samples (preRoll plus latency behind). The constructor
 * fixes those offsets, and run then reads, processes in place, collects analyser frames and
 * writes, block after block. Timelines have to be added before run to see the whole file. The
 * frame count is not reset, so one object serves one run.
 */
#include "StreamingRender.h"

#include "PluginProcessor.h"

#include <cmath>

namespace vantor::render
{
namespace
{
constexpr double kPreRollSeconds = 0.5;

juce::AudioChannelSet channelSetFor(int channels)
{
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}
} // namespace

StreamingRender::StreamingRender(VantorProcessor& p, juce::AudioFormatReader& in,
                                 juce::AudioFormatReader* key, int blocks)
    : processor(p), input(in), sidechain(key), blockSize(blocks),
      mainChannels(static_cast<int>(in.numChannels)),
      sidechainChannels(key != nullptr ? static_cast<int>(key->numChannels) : 0)
{
    juce::AudioProcessor::BusesLayout layout;
    // Bus order decides the channel order in buffer: main channels first, then the key's from
    // index mainChannels.
    layout.inputBuses.add(channelSetFor(mainChannels));
    layout.inputBuses.add(sidechain != nullptr ? channelSetFor(sidechainChannels)
                                               : juce::AudioChannelSet::disabled());
    layout.outputBuses.add(channelSetFor(mainChannels));
    // Mono and stereo with or without a key are the layouts the processor is made for.
    [[maybe_unused]] const bool applied = processor.setBusesLayout(layout);
    jassert(applied);

    processor.setNonRealtime(true);
    processor.prepareToPlay(input.sampleRate, blockSize);
    // Read after prepareToPlay, since a processor may settle its latency there for the given rate
    // and block size.
    latency = processor.getLatencySamples();
    // Rounded up to whole blocks so that no block straddles input sample 0, which readBlock relies
    // on. At 48000 Hz and 512 samples, 24000 / 512 = 46.9 becomes 47 blocks, or 24064 samples.
    const auto preRollBlocks =
        static_cast<juce::int64>(std::ceil(kPreRollSeconds * input.sampleRate / blockSize));
    preRoll = preRollBlocks * blockSize;
    // The report reads the analyser's frames, which run only for a viewer.
    processor.analyzerFrames.addViewer();
    // Frames counted before this point are not ours; framesTaken starts at zero from here.
    framesSeen = processor.analyzerFrames.frameSequence.load(std::memory_order_acquire);

    // Processing is in place, so the buffer must hold the larger side: stereo with a stereo key
    // needs four channels for two of output.
    buffer.setSize(std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()),
                   blockSize);
}

// A view into buffer, not a copy: writing to it changes buffer.
juce::AudioBuffer<float> StreamingRender::channelsOf(int firstChannel, int channels, int count)
{
    return {buffer.getArrayOfWritePointers() + firstChannel, channels, 0, count};
}

void StreamingRender::readBlock(juce::int64 position, int count)
{
    // The last block's output is still in here and would otherwise be fed back as input. Clearing
    // also leaves silence behind a partial read: with 1000 samples in the file, position 768 and
    // count 512, 232 are read and 280 stay silent.
    buffer.clear();
    if (position < 0)
        return; // the pre-roll
    const auto fromFile =
        static_cast<int>(juce::jlimit<juce::int64>(0, count, input.lengthInSamples - position));
    if (fromFile <= 0)
        return; // the tail: silence flushes what the look-ahead still holds

    auto main = channelsOf(0, mainChannels, fromFile);
    input.read(&main, 0, fromFile, position, true, true);
    if (sidechain != nullptr)
    {
        auto key = channelsOf(mainChannels, sidechainChannels, fromFile);
        sidechain->read(&key, 0, fromFile, position, true, true);
    }
    // Must happen before processBlock overwrites the input. The padding silence is left out of the
    // levels.
    for (auto* timeline : timelines)
        timeline->addInput(buffer, mainChannels, 0, fromFile, position);
}

void StreamingRender::collectFrames()
{
    const auto& frames = processor.analyzerFrames;
    const int newest = frames.frameSequence.load(std::memory_order_acquire);
    // The ring keeps the newest frames only; blocks are small enough never to lap it.
    const int oldest = std::max(framesSeen, newest - AnalyzerFrames::kRingSize);
    // Frames lost from the ring still count as time, so later ones keep their right place.
    framesTaken += oldest - framesSeen;
    for (int s = oldest; s < newest; ++s, ++framesTaken)
    {
        const auto& frame = frames.frameRing[static_cast<size_t>(s % AnalyzerFrames::kRingSize)];
        // The frame's midpoint, moved onto the output's clock. With a period of 400, preRoll 24064
        // and latency 100, frame 60 lands at 24000 + 200 - 24164 = 36, while frame 59 falls before
        // zero.
        const auto time = framesTaken * frames.framePeriod + frames.framePeriod / 2 - preRoll - latency;
        if (time < 0)
            continue; // the pre-roll's silence
        for (auto* timeline : timelines)
            timeline->addFrame(frame, time);
    }
    framesSeen = newest;
}

MaybeError StreamingRender::run(juce::AudioFormatWriter& writer, const std::atomic<bool>& cancel,
                                const Progress& progress)
{
    const juce::int64 length = input.lengthInSamples;
    const juce::int64 lead = preRoll + latency; // processed samples before the input's first one comes out
    const juce::int64 end = lead + length;
    juce::MidiBuffer midi;
    for (juce::int64 position = 0; position < end;)
    {
        if (cancel.load())
            return ToolError{ExitCode::interrupted, "interrupted"};

        // The last block may be short, so the processor has to accept fewer than blockSize
        // samples.
        const int count = static_cast<int>(std::min<juce::int64>(blockSize, end - position));
        readBlock(position - preRoll, count);
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), 0, count);
        processor.processBlock(block, midi);
        collectFrames();

        // Processed sample i belongs at output sample i - lead.
        const int skip = static_cast<int>(juce::jlimit<juce::int64>(0, count, lead - position));
        if (skip < count)
        {
            // With lead 24164, the block at 24064 skips 100 samples and writes 412 from time 0.
            // Over the whole run exactly length samples are written.
            const auto time = position + skip - lead;
            auto output = channelsOf(0, mainChannels, count);
            if (!writer.writeFromAudioSampleBuffer(output, skip, count - skip))
                return outputError("writing the output failed (is the disk full?)");
            for (auto* timeline : timelines)
                timeline->addOutput(output, mainChannels, skip, count - skip, time);
        }
        position += count;
        // An empty std::function throws when called. The clamp holds the count at 0 during the
        // pre-roll and at length during the flush.
        if (progress)
            progress(juce::jlimit<juce::int64>(0, length, position - preRoll), length);
    }
    return std::nullopt;
}
} // namespace vantor::render
