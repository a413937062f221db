// processBlock at 48 kHz, stereo, 512-sample blocks. Reports CPU time per block and
// the real-time factor (audio seconds per CPU second).
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

void setParameter(VantorProcessor& processor, const juce::String& id, float plainValue)
{
    auto* p = processor.parameterTree.getParameter(id);
    p->setValueNotifyingHost(p->convertTo0to1(plainValue));
}

struct Setup
{
    float quality = 0.0f;
    bool sixThreeBandStages = false;
    bool externalSidechain = false;
    /** The type of a single stage (0 Pure, 1 Snappy), or below 0 for the default three. */
    int oneStageType = -1;
    /** With sixThreeBandStages: Smash at the start too, as the side-by-side benchmark has it
        (otherwise the start stays the default type, so that the stages before the last have
        feedback). */
    bool smashStart = false;
};

void runBlocks(benchmark::State& state, Setup setup)
{
    VantorProcessor processor;
    setParameter(processor, "oversampling", setup.quality);
    if (setup.sixThreeBandStages)
    {
        setParameter(processor, "stageCount", 6.0f);
        setParameter(processor, "endType", 6.0f); // Smash: upward compression, three bands
        if (setup.smashStart)
            setParameter(processor, "startType", 6.0f);
    }
    if (setup.oneStageType >= 0)
    {
        setParameter(processor, "stageCount", 1.0f);
        setParameter(processor, "startType", static_cast<float>(setup.oneStageType));
    }
    setParameter(processor, "scExternal", setup.externalSidechain ? 1.0f : 0.0f);
    processor.prepareToPlay(kRate, kBlock);

    const int channels = processor.getTotalNumInputChannels();
    juce::AudioBuffer<float> buffer(channels, kBlock);
    juce::Random random(1);
    juce::MidiBuffer midi;
    double phase = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < kBlock; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 110.0 / kRate)
            for (int c = 0; c < channels; ++c)
                buffer.setSample(c, i,
                                 0.5f * static_cast<float>(std::sin(phase)) + 0.05f * random.nextFloat());
        state.ResumeTiming();
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["realtime_x"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
    // Per stereo sample: the inverse rate of processed samples.
    state.counters["s_per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void onePureStage(benchmark::State& state)
{
    runBlocks(state, {0.0f, false, false, 0});
}
/** One stage with feedback: its gain computers step frame by frame, with no other stage beside. */
void oneSnappyStage(benchmark::State& state)
{
    runBlocks(state, {0.0f, false, false, 1});
}
void defaultNormal(benchmark::State& state)
{
    runBlocks(state, {0.0f, false, false});
}
void defaultHigh(benchmark::State& state)
{
    runBlocks(state, {1.0f, false, false});
}
void defaultUltra(benchmark::State& state)
{
    runBlocks(state, {2.0f, false, false});
}
void sixThreeBandUltraExternal(benchmark::State& state)
{
    runBlocks(state, {2.0f, true, true});
}
void sixSmashUltraExternal(benchmark::State& state)
{
    runBlocks(state, {2.0f, true, true, -1, true});
}
} // namespace

BENCHMARK(onePureStage)->Unit(benchmark::kMicrosecond);
BENCHMARK(oneSnappyStage)->Unit(benchmark::kMicrosecond);
BENCHMARK(defaultNormal)->Unit(benchmark::kMicrosecond);
BENCHMARK(defaultHigh)->Unit(benchmark::kMicrosecond);
BENCHMARK(defaultUltra)->Unit(benchmark::kMicrosecond);
BENCHMARK(sixThreeBandUltraExternal)->Unit(benchmark::kMicrosecond);
BENCHMARK(sixSmashUltraExternal)->Unit(benchmark::kMicrosecond);
