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

float AnalyzerFrames::blockMeterScale(float x)
{
    if (x <= 0.0f)
        return 0.0f;
    return juce::jlimit(0.0f, 1.0f, (std::max(20.0f * std::log10(x), -48.0f) + 48.0f) / 48.0f);
}

float AnalyzerFrames::frameScale(float x)
{
    return juce::jlimit(0.0f, 1.0f, (20.0f * std::log10(std::max(x, kFloorGain)) + 48.0f) / 48.0f);
}

void AnalyzerFrames::prepare(double sampleRate, int tapCapacity)
{
    framePeriod = std::max(1, static_cast<int>(std::round(sampleRate / 60.0)));
    frameCounter = 0;
    clearFrame(frameAccumulator);
    clearFrame(frameSnapshot);

    stageDownTaps.setSize(12, tapCapacity, false, true, false);
    stageUpTaps.setSize(12, tapCapacity, false, true, false);
    stageDownTaps.clear();
    stageUpTaps.clear();
    for (auto* trace : {&inputLevelMax, &inputLevelL, &inputLevelR, &stereoBlendTrace})
        trace->assign(static_cast<size_t>(tapCapacity), 0.0f);
}

void AnalyzerFrames::recordInputLevels(const juce::AudioBuffer<float>& buffer, int ch, int numIn)
{
    const int n = std::min(buffer.getNumSamples(), static_cast<int>(inputLevelMax.size()));
    const auto* left = buffer.getReadPointer(0);
    const auto* right = numIn > 1 && ch > 1 ? buffer.getReadPointer(1) : left;
    for (int i = 0; i < n; ++i)
    {
        float largest = 0.0f;
        for (int c = 0; c < ch; ++c)
            largest = std::max(largest, std::abs(buffer.getReadPointer(c)[i]));
        inputLevelMax[(size_t)i] = largest;
        inputLevelL[(size_t)i] = std::abs(left[i]);
        inputLevelR[(size_t)i] = std::abs(right[i]);
    }
}

void AnalyzerFrames::beginBlock(int numSamples, int lastStageCount, int cascadeStageCount)
{
    blockSamples = std::min(numSamples, stageDownTaps.getNumSamples());
    activeStages = juce::jlimit(0, kMaxStages, lastStageCount);
    endStage = juce::jlimit(0, kMaxStages - 1, lastStageCount - 1);
    const int n = cascadeStageCount;
    for (int s = 0; s < kMaxStages; ++s)
        stageWeights[(size_t)s] = s < activeStages && n >= 2
                                      ? static_cast<float>(std::min(s, n - 1)) / static_cast<float>(n - 1)
                                      : 0.0f;
    for (int c = 0; c < 12; ++c)
    {
        stageDownTaps.clear(c, 0, blockSamples);
        stageUpTaps.clear(c, 0, blockSamples);
    }
    inStartPeak = {};
    inEndPeak = {};
}

void AnalyzerFrames::tapSample(const Cascade& cascade, int hostIndex, int channels)
{
    for (int c = 0; c < channels; ++c)
    {
        inStartPeak[(size_t)c] =
            std::max(inStartPeak[(size_t)c], std::abs(cascade.inputByStage[(size_t)c][0]));
        inEndPeak[(size_t)c] =
            std::max(inEndPeak[(size_t)c], std::abs(cascade.inputByStage[(size_t)c][(size_t)endStage]));
    }
    if (activeStages < 1 || hostIndex >= stageDownTaps.getNumSamples())
        return;

    for (int c = 0; c < channels; ++c)
    {
        for (int s = 0; s < activeStages; ++s)
        {
            // With oversampling each host sample keeps the larger of its sub-samples.
            auto* down = stageDownTaps.getWritePointer(c * 6 + s) + hostIndex;
            auto* up = stageUpTaps.getWritePointer(c * 6 + s) + hostIndex;
            *down = std::max(*down, cascade.downwardByStage[(size_t)c][(size_t)s]);
            *up = std::max(*up, cascade.upwardByStage[(size_t)c][(size_t)s]);
        }
    }
}

void AnalyzerFrames::finishBlockMeters(int channels)
{
    const size_t right = channels > 1 ? 1 : 0;
    setBlockMeters(inStartMeter, blockMeterScale(inStartPeak[0]), blockMeterScale(inStartPeak[right]));
    setBlockMeters(inEndMeter, blockMeterScale(inEndPeak[0]), blockMeterScale(inEndPeak[right]));
}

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
/** The larger of peak and the largest of count values. */
float peakOf(float peak, const float* x, int count)
{
    for (int k = 0; k < count; ++k)
        peak = std::max(peak, x[k]);
    return peak;
}

float absolutePeakOf(float peak, const float* x, int count)
{
    for (int k = 0; k < count; ++k)
        peak = std::max(peak, std::abs(x[k]));
    return peak;
}
} // namespace

void AnalyzerFrames::accumulateFrames(const juce::AudioBuffer<float>& output, int ch, int numIn)
{
    const float* channels[2] = {output.getReadPointer(0),
                                ch > 1 ? output.getReadPointer(1) : output.getReadPointer(0)};
    const int n = std::min(output.getNumSamples(), static_cast<int>(inputLevelMax.size()));
    // Frame period by frame period: the level peaks of a stretch in one pass each.
    for (int i = 0; i < n;)
    {
        const int span = std::min(n - i, std::max(1, framePeriod - frameCounter));
        accumulateLevels(i, span, channels, ch, numIn);
        for (int k = i; k < i + span; ++k)
            accumulateGains(k, numIn);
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
    acc.input = peakOf(acc.input, inputLevelMax.data() + from, count);
    acc.inputL = peakOf(acc.inputL, inputLevelL.data() + from, count);
    acc.outputL = absolutePeakOf(acc.outputL, out[0] + first, count);
    acc.output = absolutePeakOf(acc.output, out[0] + first, count);
    if (ch > 1)
        acc.output = absolutePeakOf(acc.output, out[1] + first, count);
    if (numIn > 1)
    {
        // out[1] is the left channel again when the buffer has only one.
        acc.inputR = peakOf(acc.inputR, inputLevelR.data() + from, count);
        acc.outputR = absolutePeakOf(acc.outputR, out[1] + first, count);
    }
    else
    {
        acc.inputR = acc.inputL;
        acc.outputR = acc.outputL;
    }
    acc.stageCount = activeStages;
}

void AnalyzerFrames::accumulateGains(int i, int numIn)
{
    auto& acc = frameAccumulator;
    // The channel that works hardest over the whole chain gives the sample's chain figures.
    const int tapChannels = numIn > 1 ? 2 : 1;
    const bool tapped = i < blockSamples;
    int chainChannel = -1;
    float bestChain = 0.0f;
    Candidate start, end;
    for (int c = 0; c < tapChannels && tapped; ++c)
    {
        float total = 0.0f;
        for (int s = 0; s < activeStages; ++s)
            total += std::max(0.0f, stageDownTaps.getSample(c * 6 + s, i)) +
                     std::max(0.0f, stageUpTaps.getSample(c * 6 + s, i));
        if (total > 0.0f && total > bestChain)
        {
            bestChain = total;
            chainChannel = c;
        }
        if (activeStages >= 1)
        {
            const Candidate first{std::max(0.0f, stageDownTaps.getSample(c * 6, i)),
                                  std::max(0.0f, stageUpTaps.getSample(c * 6, i))};
            if (first.sum() > 0.0f && first.sum() > start.sum())
                start = first;
        }
        if (activeStages >= 2)
        {
            const int last = c * 6 + activeStages - 1;
            const Candidate final{std::max(0.0f, stageDownTaps.getSample(last, i)),
                                  std::max(0.0f, stageUpTaps.getSample(last, i))};
            if (final.sum() > 0.0f && final.sum() > end.sum())
                end = final;
        }
    }

    if (chainChannel >= 0)
    {
        const int row = chainChannel * 6;
        float down = 0.0f, up = 0.0f;
        for (int s = 0; s < activeStages; ++s)
        {
            down += std::max(0.0f, stageDownTaps.getSample(row + s, i));
            up += std::max(0.0f, stageUpTaps.getSample(row + s, i));
        }
        // Most samples do not beat the held figures: the weights and running sums only for those that do.
        if (acc.chainDownward + acc.chainUpward < down + up)
            holdChain(row, i);
    }
    if (acc.startDownward + acc.startUpward < start.sum())
    {
        acc.startDownward = start.down;
        acc.startUpward = start.up;
    }
    if (acc.endDownward + acc.endUpward < end.sum())
    {
        acc.endDownward = end.down;
        acc.endUpward = end.up;
    }
}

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
    acc.chainDownwardEndWeight = down > 0.0f ? weightedDown / down : 0.0f;
    acc.chainUpwardEndWeight = up > 0.0f ? weightedUp / up : 0.0f;
    acc.cumulativeDownwardByStage = cumulativeDown;
    acc.cumulativeUpwardByStage = cumulativeUp;
}

void AnalyzerFrames::publishFrame()
{
    frameSnapshot = frameAccumulator;
    clearFrame(frameAccumulator);

    AnalyzerFrame frame = frameSnapshot;
    frame.input = frameScale(frameSnapshot.input);
    frame.output = frameScale(frameSnapshot.output);
    frame.inputL = frameScale(frameSnapshot.inputL);
    frame.inputR = frameScale(frameSnapshot.inputR);
    frame.outputL = frameScale(frameSnapshot.outputL);
    frame.outputR = frameScale(frameSnapshot.outputR);
    frame.stageCount = juce::jlimit(0, 6, frameSnapshot.stageCount);

    const int sequence = frameSequence.load(std::memory_order_relaxed);
    frameRing[static_cast<size_t>(sequence % kRingSize)] = frame;
    frameSequence.store(sequence + 1, std::memory_order_release);
}
} // namespace vantor
