#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "Cascade.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <vector>

namespace vantor
{
/** One analyser frame: levels on a 0..1 display scale (-48..0 dB), gain figures in dB. */
struct AnalyzerFrame
{
    float input = 0.0f, output = 0.0f, inputL = 0.0f, inputR = 0.0f, outputL = 0.0f, outputR = 0.0f;
    std::int32_t stageCount = 0;
    float chainDownward = 0.0f, chainUpward = 0.0f;
    float chainDownwardEndWeight = 0.0f, chainUpwardEndWeight = 0.0f;
    float startDownward = 0.0f, startUpward = 0.0f, endDownward = 0.0f, endUpward = 0.0f;
    std::array<float, 6> cumulativeDownwardByStage{};
    std::array<float, 6> cumulativeUpwardByStage{};
};

static_assert(sizeof(AnalyzerFrame) == 27 * 4, "an analyser frame is 27 values of 32 bits");

/** The audio thread's meters: per-sample taps of the input levels and of each stage's
    gain, a frame about every 1/60 s into a lock-free ring, and the block meters.

    Writers: the audio thread only. Readers on other threads load frameSequence with
    acquire ordering and read the frames behind it; the block meters are plain floats. */
class AnalyzerFrames
{
public:
    static constexpr int kRingSize = 300;
    static constexpr int kMaxStages = 6;

    /** Sizes every tap for tapCapacity host samples and restarts the frame period. Allocates. */
    void prepare(double sampleRate, int tapCapacity);

    /** Records the input levels after the input trim (ch channels; numIn decides the right one). */
    void recordInputLevels(const juce::AudioBuffer<float>& buffer, int ch, int numIn);

    /** Stage weights from the stage count and the cascade's N; clears the block's peaks. The
        taps run only for a block begun with tap set. */
    void beginBlock(int numSamples, int lastStageCount, int cascadeStageCount, bool tap = true);

    /** Someone reads the frames and the block meters (an open editor, the render tool's report):
        until then the processor skips the analyser's work. Any thread. */
    void addViewer() noexcept { viewers.fetch_add(1, std::memory_order_relaxed); }
    void removeViewer() noexcept { viewers.fetch_sub(1, std::memory_order_relaxed); }
    bool hasViewers() const noexcept { return viewers.load(std::memory_order_relaxed) > 0; }

    /** Frame t of a chunk's meter rows, read where it lies: a Meters for tapSample. */
    struct ChunkFrame
    {
        const Cascade::ChunkMeters& rows;
        size_t t;
    };

    /** Takes one processed sample's stage meters from the cascade; hostIndex is the host
        sample. firstOfHostSample: the first (or only) processed sample of that host sample.
        Runs once per processed sample, so it stays inline and touches only the active rows.
        Meters: the Cascade itself, or one frame of a chunk's meters (ChunkFrame). */
    template <typename Meters>
    void tapSample(const Meters& cascade, int hostIndex, int channels, bool firstOfHostSample)
    {
        if (!tapping)
            return;
        for (size_t c = 0; c < static_cast<size_t>(channels); ++c)
        {
            inStartPeak[c] = std::max(inStartPeak[c], std::abs(stageInput(cascade, c, 0)));
            inEndPeak[c] = std::max(inEndPeak[c], std::abs(stageInput(cascade, c, (size_t)endStage)));
        }
        if (hostIndex >= tappedSamples)
            return;
        for (size_t c = 0; c < static_cast<size_t>(channels); ++c)
            for (size_t s = 0; s < static_cast<size_t>(activeStages); ++s)
            {
                float& downTap = downRows[c * 6 + s][hostIndex];
                float& upTap = upRows[c * 6 + s][hostIndex];
                const float down = stageDownward(cascade, c, s);
                const float up = stageUpward(cascade, c, s);
                // With oversampling each host sample keeps the larger of its sub-samples. The
                // taps are read as max(0, tap), so the first sub-sample needs no cleared tap.
                downTap = firstOfHostSample ? down : std::max(downTap, down);
                upTap = firstOfHostSample ? up : std::max(upTap, up);
            }
    }

    /** tapSample for the first count frames of a chunk without oversampling (each frame a host
        sample of its own, from firstHostIndex on), row by row. */
    void tapChunk(const Cascade::ChunkMeters& frames, int firstHostIndex, int count, int channels)
    {
        if (!tapping)
            return;
        const auto rows = static_cast<size_t>(count);
        for (size_t c = 0; c < static_cast<size_t>(channels); ++c)
        {
            const Cascade::ChunkMeters::Row& startInputs = frames.inputByStage[c][0];
            const Cascade::ChunkMeters::Row& endInputs = frames.inputByStage[c][(size_t)endStage];
            for (size_t t = 0; t < rows; ++t)
            {
                inStartPeak[c] = std::max(inStartPeak[c], std::abs(startInputs[t]));
                inEndPeak[c] = std::max(inEndPeak[c], std::abs(endInputs[t]));
            }
        }
        const int tapped = std::min(count, tappedSamples - firstHostIndex);
        if (tapped <= 0)
            return;
        for (int c = 0; c < channels; ++c)
            for (int s = 0; s < activeStages; ++s)
            {
                const auto row = (size_t)(c * 6 + s);
                std::copy_n(frames.downwardByStage[(size_t)c][(size_t)s].begin(), tapped,
                            downRows[row] + firstHostIndex);
                std::copy_n(frames.upwardByStage[(size_t)c][(size_t)s].begin(), tapped,
                            upRows[row] + firstHostIndex);
            }
    }

    /** Folds the block's output and taps into frames; publishes a frame every frame period. */
    void accumulateFrames(const juce::AudioBuffer<float>& output, int ch, int numIn);

    /** Sets the block meters from the block's stage-input peaks. */
    void finishBlockMeters(int channels);

    /** Zeroes the block meters (a fully bypassed block). */
    void clearBlockMeters();

    /** 0..1 level of magnitude x for the block meters: 0 for x <= 0, -48..0 dB mapped to 0..1. */
    static float blockMeterScale(float x);
    /** 0..1 level of magnitude x for frames: -48..0 dB mapped to 0..1. */
    static float frameScale(float x);

    // Block meters, left and right. Atomic (relaxed) because the editor's timer reads
    // them while the audio thread writes them; a meter needs no ordering.
    std::array<std::atomic<float>, 2> inStartMeter{}, inEndMeter{};
    std::atomic<float> sidechainMeter{0.0f};

    int framePeriod = 1;
    int frameCounter = 0;
    AnalyzerFrame frameAccumulator{}, frameSnapshot{};
    std::array<AnalyzerFrame, kRingSize> frameRing{};
    std::atomic<int> frameSequence{0};

    /** [c * 6 + s][host sample]: downward and upward gain of stage s on channel c, dB. */
    juce::AudioBuffer<float> stageDownTaps, stageUpTaps;
    std::vector<float> inputLevelMax, inputLevelL, inputLevelR;
    /** The stereo blend used for each host sample of the block, written by the driver. */
    std::vector<float> stereoBlendTrace;

private:
    // What tapSample reads of its Meters: the Cascade's fields or a chunk frame's rows.
    template <typename Meters> static float stageInput(const Meters& m, size_t c, size_t s)
    {
        return m.inputByStage[c][s];
    }
    template <typename Meters> static float stageDownward(const Meters& m, size_t c, size_t s)
    {
        return m.downwardByStage[c][s];
    }
    template <typename Meters> static float stageUpward(const Meters& m, size_t c, size_t s)
    {
        return m.upwardByStage[c][s];
    }
    static float stageInput(const ChunkFrame& f, size_t c, size_t s)
    {
        return f.rows.inputByStage[c][s][f.t];
    }
    static float stageDownward(const ChunkFrame& f, size_t c, size_t s)
    {
        return f.rows.downwardByStage[c][s][f.t];
    }
    static float stageUpward(const ChunkFrame& f, size_t c, size_t s)
    {
        return f.rows.upwardByStage[c][s][f.t];
    }

    static void setBlockMeters(std::array<std::atomic<float>, 2>& meters, float left, float right);
    /** Level peaks of count host samples from first: input after the trim, output. */
    void accumulateLevels(int first, int count, const float* const* out, int ch, int numIn);
    /** Per host sample of the block: the sums that rank the chain, Start and End
        candidates, each the louder tapped channel's. */
    void summariseGains(int numSamples, int tapChannels);
    /** Holds the strongest chain, Start and End candidates of count host samples from first. */
    void holdGains(int first, int count, int tapChannels);
    /** The chain's summed downward plus summed upward gain from tap row (channel * 6) at host sample i. */
    float chainSumOf(int row, int i) const;
    /** max(0, downward) + max(0, upward) of tap row at host sample i. */
    float candidateSum(int row, int i) const;
    /** Takes host sample i's chain figures from tap row (channel * 6) into the accumulator. */
    void holdChain(int row, int i);
    void publishFrame();

    std::atomic<int> viewers{0};
    /** The block's taps run (beginBlock's tap). */
    bool tapping = true;
    int blockSamples = 0;
    /** Host samples of the block whose stage gains are tapped: 0 without active stages. */
    int tappedSamples = 0;
    int activeStages = 0;
    int endStage = 0;
    std::array<float, kMaxStages> stageWeights{};
    std::array<float, 2> inStartPeak{}, inEndPeak{};
    /** The tap rows' sample arrays, fetched once per block. */
    std::array<float*, 12> downRows{}, upRows{};

    /** Per host sample of the block: the louder channel's chain, Start and End sums, and
        the working rows that build them. */
    std::vector<float> chainSum, startSum, endSum;
    std::vector<float> scratchDown, scratchUp, scratchOther;
};
} // namespace vantor
