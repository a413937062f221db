#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

namespace vantor
{
struct Cascade;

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

    /** Stage weights from the stage count and the cascade's N; clears the block's taps and peaks. */
    void beginBlock(int numSamples, int lastStageCount, int cascadeStageCount);

    /** Takes one processed sample's stage meters from the cascade; hostIndex is the host sample. */
    void tapSample(const Cascade& cascade, int hostIndex, int channels);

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
    static void setBlockMeters(std::array<std::atomic<float>, 2>& meters, float left, float right);
    struct Candidate
    {
        float down = 0.0f, up = 0.0f;
        float sum() const { return down + up; }
    };

    /** Level peaks of count host samples from first: input after the trim, output. */
    void accumulateLevels(int first, int count, const float* const* out, int ch, int numIn);
    /** The chain, Start and End gain candidates of host sample i, held by their sums. */
    void accumulateGains(int i, int numIn);
    /** Takes host sample i's chain figures from tap row (channel * 6) into the accumulator. */
    void holdChain(int row, int i);
    void publishFrame();

    int blockSamples = 0;
    int activeStages = 0;
    int endStage = 0;
    std::array<float, kMaxStages> stageWeights{};
    std::array<float, 2> inStartPeak{}, inEndPeak{};
};
} // namespace vantor
