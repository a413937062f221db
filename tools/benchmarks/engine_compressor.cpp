// Per-sample cost of one full-band compressor step (detector, level, control, audio) for each
// stage type at 48 kHz, on programme-like material that moves through the threshold.
#include "Compressor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 4800;

std::vector<float> programme()
{
    // Three partials under a 3 Hz swell from about -40 dB to -6 dB, so every path of the gain
    // computer (below, in and above the knee, upward region, attack and release) is visited.
    std::vector<float> x(kBlock * 10);
    const double twoPi = 6.283185307179586;
    for (size_t n = 0; n < x.size(); ++n)
    {
        const double t = static_cast<double>(n) / kRate;
        const double envelopeDb = -23.0 + 17.0 * std::sin(twoPi * 3.0 * t);
        const double tone = 0.6 * std::sin(twoPi * 110.0 * t) + 0.3 * std::sin(twoPi * 1000.0 * t) +
                            0.1 * std::sin(twoPi * 5300.0 * t);
        x[n] = static_cast<float>(std::pow(10.0, envelopeDb / 20.0) * tone);
    }
    return x;
}

void compressorPerSample(benchmark::State& state, bool antialiasing)
{
    vantor::Stage stage;
    vantor::applyStageType(stage, static_cast<int>(state.range(0)));
    stage.threshold = -24.0f;
    stage.drive = state.range(0) == 0 ? 0.25f : 0.5f;

    vantor::Compressor c;
    c.saturator.antialiasing = antialiasing ? 1 : 0;
    c.prepare(kRate);
    c.setStage(stage);

    const std::vector<float> input = programme();
    size_t position = 0;
    for (auto _ : state)
    {
        const float* x = input.data() + position;
        float sum = 0.0f;
        for (int n = 0; n < kBlock; ++n)
        {
            const float z = c.advanceDetector(x[n]);
            const vantor::GainStep step = c.updateControl(c.detectorLevelDb(z));
            sum += c.processAudioSubsample(x[n], step.linearGain, step.grDb);
        }
        benchmark::DoNotOptimize(sum);
        position = (position + kBlock) % input.size();
    }
    state.counters["per_sample"] = benchmark::Counter(kBlock, benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}

void BM_CompressorSample(benchmark::State& state)
{
    compressorPerSample(state, false);
}

void BM_CompressorSampleAntialiased(benchmark::State& state)
{
    compressorPerSample(state, true);
}

// Argument: type index, Pure 0, Snappy 1, Smooth 2, Glue 3, Thick 4, Punchy 5, Smash 6.
BENCHMARK(BM_CompressorSample)->DenseRange(0, 6);
BENCHMARK(BM_CompressorSampleAntialiased)->DenseRange(0, 6);
} // namespace
