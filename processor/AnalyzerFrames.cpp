/*
 * Turns per-sample input levels and stage gains into display frames of held peaks, and each
 * block's stage-input peaks into meter levels. prepare sizes the buffers; then, for each block,
 * the input levels are recorded, beginBlock sets the stage count and row pointers, the tap
 * functions fill the rows, and accumulateFrames folds everything into the accumulator. When a
 * frame period is full, publishFrame scales the levels and puts the frame in the ring. The
 * accumulator and the sample counter carry over between blocks, so one frame can span several
 * blocks and one block can complete several frames.
 */
#include "AnalyzerFrames.h"

#include "Cascade.h"

#include <cmath>

namespace vantor
{
namespace
{
constexpr float kFloorGain = 0.003981071705534973f; // -48 dB

void clearFrame(AnalyzerFrame& frame)
{
    frame = AnalyzerFrame{};
}
} // namespace

// The early return keeps zero and negative input away from the logarithm. A magnitude of 0.1 is
// -20 dB and gives (-20 + 48) / 48 = 0.583; 1 and above give 1.
float AnalyzerFrames::blockMeterScale(float x)
{
    if (x <= 0.0f)
        return 0.0f;
    return juce::jlimit(0.0f, 1.0f, (std::max(20.0f * std::log10(x), -48.0f) + 48.0f) / 48.0f);
}

// Raises the magnitude to the floor gain before the logarithm, so zero needs no separate return
// and maps to about 0.
float AnalyzerFrames::frameScale(float x)
{
    return juce::jlimit(0.0f, 1.0f, (20.0f * std::log10(std::max(x, kFloorGain)) + 48.0f) / 48.0f);
}

void AnalyzerFrames::prepare(double sampleRate, int tapCapacity)
{
    // 800 samples at 48000 Hz, 735 at 44100 Hz. The minimum of 1 matters: with a period of 0 the
    // subtracting loop in accumulateFrames would never end.
    framePeriod = std::max(1, static_cast<int>(std::round(sampleRate / 60.0)));
    frameCounter = 0;
    clearFrame(frameAccumulator);
    clearFrame(frameSnapshot);

    // Twelve rows hold two channels of six stages each, stage s of channel c in row c * 6 + s.
    // Resizing can move the samples, so beginBlock must fetch the row pointers again before the
    // next tap.
    stageDownTaps.setSize(12, tapCapacity, false, true, false);
    stageUpTaps.setSize(12, tapCapacity, false, true, false);
    stageDownTaps.clear();
    stageUpTaps.clear();
    for (auto* trace : {&inputLevelMax, &inputLevelL, &inputLevelR, &stereoBlendTrace, &scratchDown,
                        &scratchUp, &scratchOther, &chainSum, &startSum, &endSum})
        trace->assign(static_cast<size_t>(tapCapacity), 0.0f);
}

void AnalyzerFrames::recordInputLevels(const juce::AudioBuffer<float>& buffer, int ch, int numIn)
{
    using Vector = juce::FloatVectorOperations;
    // Samples past the prepared capacity are left out instead of being written beyond the vectors.
    const int n = std::min(buffer.getNumSamples(), static_cast<int>(inputLevelMax.size()));
    const bool stereo = numIn > 1 && ch > 1;
    Vector::abs(inputLevelL.data(), buffer.getReadPointer(0), n);
    if (stereo)
    {
        Vector::abs(inputLevelR.data(), buffer.getReadPointer(1), n);
        Vector::max(inputLevelMax.data(), inputLevelL.data(), inputLevelR.data(), n);
    }
    else
    {
        // With one channel the left levels fill all three traces, so later reads never meet values
        // from an earlier block.
        Vector::copy(inputLevelR.data(), inputLevelL.data(), n);
        Vector::copy(inputLevelMax.data(), inputLevelL.data(), n);
    }
}

void AnalyzerFrames::beginBlock(int numSamples, int lastStageCount, int cascadeStageCount, bool tap)
{
    tapping = tap;
    blockSamples = std::min(numSamples, stageDownTaps.getNumSamples());
    activeStages = juce::jlimit(0, kMaxStages, lastStageCount);
    // Stays at 0 even without active stages, because the tap functions read this stage's input
    // whenever tapping is on.
    endStage = juce::jlimit(0, kMaxStages - 1, lastStageCount - 1);
    tappedSamples = activeStages >= 1 ? stageDownTaps.getNumSamples() : 0;
    const int n = cascadeStageCount;
    // Weights rise evenly from the first stage to the last: four stages get 0, 1/3, 2/3 and 1. A
    // cascade of fewer than two stages has no spread to divide by, so its weights are all 0.
    for (int s = 0; s < kMaxStages; ++s)
        stageWeights[(size_t)s] = s < activeStages && n >= 2
                                      ? static_cast<float>(std::min(s, n - 1)) / static_cast<float>(n - 1)
                                      : 0.0f;
    for (size_t row = 0; row < 12; ++row)
    {
        downRows[row] = stageDownTaps.getWritePointer((int)row);
        upRows[row] = stageUpTaps.getWritePointer((int)row);
    }
    inStartPeak = {};
    inEndPeak = {};
}

void AnalyzerFrames::finishBlockMeters(int channels)
{
    // A mono block shows its left peak on both meters.
    const size_t right = channels > 1 ? 1 : 0;
    setBlockMeters(inStartMeter, blockMeterScale(inStartPeak[0]), blockMeterScale(inStartPeak[right]));
    setBlockMeters(inEndMeter, blockMeterScale(inEndPeak[0]), blockMeterScale(inEndPeak[right]));
}

// Resets the sidechain meter as well, which finishBlockMeters leaves alone.
void AnalyzerFrames::clearBlockMeters()
{
    setBlockMeters(inStartMeter, 0.0f, 0.0f);
    setBlockMeters(inEndMeter, 0.0f, 0.0f);
    sidechainMeter.store(0.0f, std::memory_order_relaxed);
}

void AnalyzerFrames::setBlockMeters(std::array<std::atomic<float>, 2>& meters, float left, float right)
{
    meters[0].store(left, std::memory_order_relaxed);
    meters[1].store(right, std::memory_order_relaxed);
}

namespace
{
/** The largest magnitude of count values. */
float absolutePeakOf(const float* x, int count)
{
    const auto range = juce::FloatVectorOperations::findMinAndMax(x, count);
    // Values from -0.8 to 0.5 give 0.8, without a pass that takes absolute values first.
    return std::max(-range.getStart(), range.getEnd());
}

/** The larger of peak and the largest of count values. */
float peakOf(float peak, const float* x, int count)
{
    return std::max(peak, juce::FloatVectorOperations::findMaximum(x, count));
}

/** The first of count values that equals their largest, which is the one a running
    "replace when larger" hold would end on. Returns -1 when none beats held. */
int strongestAbove(float held, const float* sums, int count)
{
    // A tie with held keeps the earlier hold, and so does a comparison with NaN. With held 3 and
    // sums 2, 5, 5 the result is index 1.
    const float largest = juce::FloatVectorOperations::findMaximum(sums, count);
    if (!(held < largest))
        return -1;
    return static_cast<int>(std::find(sums, sums + count, largest) - sums);
}
} // namespace

// Needs recordInputLevels and beginBlock to have run for the same block, since it reads the level
// traces and the row pointers they set.
void AnalyzerFrames::accumulateFrames(const juce::AudioBuffer<float>& output, int ch, int numIn)
{
    const float* channels[2] = {output.getReadPointer(0),
                                ch > 1 ? output.getReadPointer(1) : output.getReadPointer(0)};
    const int n = std::min(output.getNumSamples(), static_cast<int>(inputLevelMax.size()));
    const int tapChannels = numIn > 1 ? 2 : 1;
    // Must come before the loop: holdGains searches the sums built here. They cover only the
    // samples that beginBlock allowed for.
    summariseGains(std::min(n, blockSamples), tapChannels);
    // Frame period by frame period: each figure of a stretch in one pass.
    for (int i = 0; i < n;)
    {
        // Ends each stretch at the frame boundary. With a period of 800, a counter at 700 and 512
        // samples, the first span is 100 and publishes a frame; the second is 412 and stays in the
        // accumulator.
        const int span = std::min(n - i, std::max(1, framePeriod - frameCounter));
        accumulateLevels(i, span, channels, ch, numIn);
        // Past blockSamples the difference turns negative; the clamp makes the count 0 and
        // holdGains returns at once.
        holdGains(i, std::max(0, std::min(span, blockSamples - i)), tapChannels);
        i += span;
        frameCounter += span;
        if (frameCounter >= framePeriod)
        {
            while (frameCounter >= framePeriod)
                frameCounter -= framePeriod;
            publishFrame();
        }
    }
}

void AnalyzerFrames::accumulateLevels(int first, int count, const float* const* out, int ch, int numIn)
{
    auto& acc = frameAccumulator;
    const auto from = static_cast<size_t>(first);
    const float left = absolutePeakOf(out[0] + first, count);
    acc.input = peakOf(acc.input, inputLevelMax.data() + from, count);
    acc.inputL = peakOf(acc.inputL, inputLevelL.data() + from, count);
    acc.outputL = std::max(acc.outputL, left);
    acc.output = std::max(acc.output, left);
    // out[1] is the left channel again when the buffer has only one.
    const float right = ch > 1 || numIn > 1 ? absolutePeakOf(out[1] + first, count) : left;
    if (ch > 1)
        acc.output = std::max(acc.output, right);
    // The right-hand figures follow the input count, while the combined output peak above follows
    // the buffer's channel count. With one input the right side mirrors the left.
    if (numIn > 1)
    {
        acc.inputR = peakOf(acc.inputR, inputLevelR.data() + from, count);
        acc.outputR = std::max(acc.outputR, right);
    }
    else
    {
        acc.inputR = acc.inputL;
        acc.outputR = acc.outputL;
    }
    // Overwritten by each stretch, so a frame spanning blocks reports the stage count of its last
    // one.
    acc.stageCount = activeStages;
}

float AnalyzerFrames::candidateSum(int row, int i) const
{
    return std::max(0.0f, downRows[(size_t)row][i]) + std::max(0.0f, upRows[(size_t)row][i]);
}

namespace
{
/** dest[i] += max(0, x[i]). */
void addPositive(float* __restrict dest, const float* __restrict x, int count)
{
    // __restrict promises that the rows do not overlap, so callers must pass distinct arrays.
    for (int i = 0; i < count; ++i)
        dest[i] += std::max(0.0f, x[i]);
}

/** dest[i] = max(0, down[i]) + max(0, up[i]): a single stage's candidate sum. */
void positiveSum(float* __restrict dest, const float* __restrict down, const float* __restrict up, int count)
{
    for (int i = 0; i < count; ++i)
        dest[i] = std::max(0.0f, down[i]) + std::max(0.0f, up[i]);
}
} // namespace

// Recomputes one channel's sum at a single sample, because chainSum keeps the louder value but not
// which channel it came from.
float AnalyzerFrames::chainSumOf(int row, int i) const
{
    float down = 0.0f, up = 0.0f;
    for (int s = 0; s < activeStages; ++s)
    {
        down += std::max(0.0f, downRows[(size_t)(row + s)][i]);
        up += std::max(0.0f, upRows[(size_t)(row + s)][i]);
    }
    return down + up;
}

void AnalyzerFrames::summariseGains(int numSamples, int tapChannels)
{
    if (activeStages < 1)
        return;
    using Vector = juce::FloatVectorOperations;
    const int n = numSamples;
    float* down = scratchDown.data();
    float* up = scratchUp.data();
    float* other = scratchOther.data();

    // The chain's sums: stage by stage, in the order holdChain adds them up.
    for (int c = 0; c < tapChannels; ++c)
    {
        // The first stage is written, not added, so the scratch rows need no clearing between
        // channels.
        Vector::max(down, downRows[(size_t)(c * 6)], 0.0f, n);
        Vector::max(up, upRows[(size_t)(c * 6)], 0.0f, n);
        for (int s = 1; s < activeStages; ++s)
        {
            addPositive(down, downRows[(size_t)(c * 6 + s)], n);
            addPositive(up, upRows[(size_t)(c * 6 + s)], n);
        }
        Vector::add(c == 0 ? chainSum.data() : other, down, up, n);
    }
    // The louder channel's sum ranks each candidate (non-negative gains, so 0 means none).
    if (tapChannels > 1)
        Vector::max(chainSum.data(), chainSum.data(), other, n);

    auto louderStage = [&](int stage, float* sums)
    {
        positiveSum(sums, downRows[(size_t)stage], upRows[(size_t)stage], n);
        if (tapChannels < 2)
            return;
        // Reuses the scratch row of the second channel's chain sums, so this may run only after
        // those have been merged into chainSum.
        positiveSum(other, downRows[(size_t)(6 + stage)], upRows[(size_t)(6 + stage)], n);
        Vector::max(sums, sums, other, n);
    };
    louderStage(0, startSum.data());
    // With a single active stage endSum keeps old contents; holdGains makes the same test before
    // reading it, and the frame's End figures stay 0.
    if (activeStages >= 2)
        louderStage(activeStages - 1, endSum.data());
}

void AnalyzerFrames::holdGains(int first, int count, int tapChannels)
{
    if (activeStages < 1 || count < 1)
        return;
    auto& acc = frameAccumulator;
    const bool stereo = tapChannels > 1;

    // Candidates compete by downward plus upward gain, and the winner replaces both figures
    // together. A held 3 + 1 gives way to 0 + 5, leaving 0 and 5, never a mix of two moments.
    const int chainAt = strongestAbove(acc.chainDownward + acc.chainUpward, chainSum.data() + first, count);
    if (chainAt >= 0)
    {
        const int i = first + chainAt;
        // The right channel only when it is strictly louder.
        holdChain(stereo && chainSumOf(6, i) > chainSumOf(0, i) ? 6 : 0, i);
    }

    auto holdStage = [&](int stage, const std::vector<float>& sums, float& heldDown, float& heldUp)
    {
        const int at = strongestAbove(heldDown + heldUp, sums.data() + first, count);
        if (at < 0)
            return;
        const int i = first + at;
        const int row = stereo && candidateSum(6 + stage, i) > candidateSum(stage, i) ? 6 + stage : stage;
        heldDown = std::max(0.0f, downRows[(size_t)row][i]);
        heldUp = std::max(0.0f, upRows[(size_t)row][i]);
    };
    holdStage(0, startSum, acc.startDownward, acc.startUpward);
    if (activeStages >= 2)
        holdStage(activeStages - 1, endSum, acc.endDownward, acc.endUpward);
}

// Replaces the held chain figures as a whole. Two stages with downward gains 2 and 6 and weights 0
// and 1 give a sum of 8, cumulative values 2 and 8, and an end weight of 6 / 8 = 0.75. Entries of
// inactive stages become 0.
void AnalyzerFrames::holdChain(int row, int i)
{
    auto& acc = frameAccumulator;
    float down = 0.0f, up = 0.0f, weightedDown = 0.0f, weightedUp = 0.0f;
    std::array<float, 6> cumulativeDown{}, cumulativeUp{};
    for (int s = 0; s < activeStages; ++s)
    {
        const float d = std::max(0.0f, stageDownTaps.getSample(row + s, i));
        const float u = std::max(0.0f, stageUpTaps.getSample(row + s, i));
        const float w = juce::jlimit(0.0f, 1.0f, stageWeights[(size_t)s]);
        down += d;
        up += u;
        weightedDown += w * d;
        weightedUp += w * u;
        cumulativeDown[(size_t)s] = down;
        cumulativeUp[(size_t)s] = up;
    }
    acc.chainDownward = down;
    acc.chainUpward = up;
    // Without gain in a direction there is nothing to divide by, so its weight is 0.
    acc.chainDownwardEndWeight = down > 0.0f ? weightedDown / down : 0.0f;
    acc.chainUpwardEndWeight = up > 0.0f ? weightedUp / up : 0.0f;
    acc.cumulativeDownwardByStage = cumulativeDown;
    acc.cumulativeUpwardByStage = cumulativeUp;
}

void AnalyzerFrames::publishFrame()
{
    frameSnapshot = frameAccumulator;
    clearFrame(frameAccumulator);

    // Only the copy for the ring gets display levels; frameSnapshot keeps the raw magnitudes.
    // Gains stay in dB.
    AnalyzerFrame frame = frameSnapshot;
    frame.input = frameScale(frameSnapshot.input);
    frame.output = frameScale(frameSnapshot.output);
    frame.inputL = frameScale(frameSnapshot.inputL);
    frame.inputR = frameScale(frameSnapshot.inputR);
    frame.outputL = frameScale(frameSnapshot.outputL);
    frame.outputR = frameScale(frameSnapshot.outputR);
    frame.stageCount = juce::jlimit(0, 6, frameSnapshot.stageCount);

    // Relaxed is enough here because the audio thread is the counter's only writer.
    const int sequence = frameSequence.load(std::memory_order_relaxed);
    // The ring wraps: sequence 300 lands in slot 0 again and replaces the oldest frame.
    frameRing[static_cast<size_t>(sequence % kRingSize)] = frame;
    // Stored after the slot is filled, with release ordering, so a reader that acquires the new
    // count also sees the finished frame.
    frameSequence.store(sequence + 1, std::memory_order_release);
}
} // namespace vantor
