// Per-sample cost of the detector equaliser and the three-band crossover at 48 kHz.
#include "LinkwitzRiley3.h"
#include "SidechainEq.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace vantor;

namespace
{
std::vector<float> noiseBlock()
{
    // The fixed seed gives every run the same 4096 samples, so timings of different builds compare
    // on equal input.
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(4096);
    for (auto& x : v)
        x = dist(rng);
    return v;
}

SidechainBands busyBands()
{
    SidechainBands bands = kDefaultSidechainBands;
    bands[0].bypass = false;
    bands[0].slope = 48;
    bands[1].gain = 6.0f;
    for (size_t k = 2; k < bands.size(); ++k)
    {
        // Bands from index 2 up are switched on and spread by index: band 2 gets 300 * 2 = 600,
        // band 5 gets 1500, which it keeps as a low-pass below.
        bands[k].active = true;
        bands[k].gain = -3.0f;
        bands[k].frequency = 300.0f * static_cast<float>(k);
    }
    bands[5].shape = SidechainBand::lowPass;
    bands[5].slope = 48;
    return bands;
}

void runEq(benchmark::State& state, const SidechainBands& bands)
{
    // Built once outside the timed loop, so setup is not measured and the filter state carries
    // over from one pass of the noise to the next.
    SidechainEq eq;
    eq.setSampleRate(48000.0);
    eq.apply(bands, 1.0f);
    const auto input = noiseBlock();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float x : input)
            sum += eq.process(x);
        benchmark::DoNotOptimize(sum);
    }
    // Counts 4096 items per iteration, so the report gives samples per second; its inverse is the
    // cost per sample.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}

void sidechainEqDefaultBands(benchmark::State& state)
{
    runEq(state, kDefaultSidechainBands);
}

void sidechainEqAllBandsBusy(benchmark::State& state)
{
    runEq(state, busyBands());
}

void linkwitzRiley3Split(benchmark::State& state)
{
    LinkwitzRiley3 crossover;
    crossover.reset(48000.0);
    const auto input = noiseBlock();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float x : input)
        {
            const auto bands = crossover.split(x);
            // Adding all three outputs makes each band's result count towards the sum, so the
            // compiler cannot drop one as unused.
            sum += bands[0] + bands[1] + bands[2];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}
} // namespace

BENCHMARK(sidechainEqDefaultBands);
BENCHMARK(sidechainEqAllBandsBusy);
BENCHMARK(linkwitzRiley3Split);
