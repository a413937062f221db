// Per-sample cost of the whole cascade at 48 kHz: the default bookends (Snappy to Smooth, three
// full-band stages), six Pure stages, and six three-band stages ending in Smash; mono and stereo,
// with the internal detector or an external detector signal.
#include "Cascade.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 4800;

/** Flushes denormals while it lives, as the processor does for every block. */
struct ScopedFlushDenormals
{
#if defined(__SSE__)
    const unsigned int savedCsr = _mm_getcsr();
    ScopedFlushDenormals()
    {
        _mm_setcsr(savedCsr | 0x8040);
    } // flush-to-zero and denormals-are-zero
    ~ScopedFlushDenormals()
    {
        _mm_setcsr(savedCsr);
    }
#endif
};

/** Reports seconds per sample: 1e-6 reads as 1 us. */
void countPerSample(benchmark::State& state)
{
    state.counters["per_sample"] = benchmark::Counter(kBlock, benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}

enum Scenario
{
    defaultBookends = 0,
    sixPure = 1,
    sixThreeBand = 2
};

/** Three partials under a 3 Hz swell from about -40 dB to -6 dB: every path of the gain computers
    (below, in and above the knee, the upward region, attack and release) is visited. */
std::vector<float> programme(double low, double mid, double high)
{
    std::vector<float> x(kBlock * 10);
    const double twoPi = 6.283185307179586;
    for (size_t n = 0; n < x.size(); ++n)
    {
        const double t = static_cast<double>(n) / kRate;
        const double envelopeDb = -23.0 + 17.0 * std::sin(twoPi * 3.0 * t);
        const double tone = 0.6 * std::sin(twoPi * low * t) + 0.3 * std::sin(twoPi * mid * t) +
                            0.1 * std::sin(twoPi * high * t);
        x[n] = static_cast<float>(std::pow(10.0, envelopeDb / 20.0) * tone);
    }
    return x;
}

/** A bookend as the processor builds it from the default parameters of one side. */
vantor::Stage bookend(int type, float threshold, float attack, float release)
{
    vantor::Stage s;
    vantor::applyStageType(s, type);
    s.threshold = threshold;
    s.ratio = 4.0f;
    s.attack = attack;
    s.release = release;
    s.knee = 6.0f;
    s.drive = 0.25f;
    s.link = 1.0f;
    return s;
}

std::unique_ptr<vantor::Cascade> cascadeFor(Scenario scenario, double rate = kRate)
{
    const vantor::Stage snappy = bookend(1, -16.0f, 1.0f, 100.0f);
    auto c = std::make_unique<vantor::Cascade>();
    switch (scenario)
    {
    case defaultBookends:
        c->stageCount = 3;
        c->setBookends(snappy, bookend(2, -22.0f, 10.0f, 200.0f), true);
        break;
    case sixPure:
        c->stageCount = 6;
        c->setBookends(bookend(0, -16.0f, 1.0f, 100.0f), bookend(0, -22.0f, 10.0f, 200.0f), true);
        break;
    case sixThreeBand:
        c->stageCount = 6;
        c->setBookends(snappy, bookend(6, -22.0f, 10.0f, 200.0f), true);
        break;
    }
    c->prepare(rate);
    return c;
}

/** Arguments: scenario, stereo (0/1), external detector (0/1). */
void BM_CascadeSample(benchmark::State& state)
{
    const ScopedFlushDenormals flushDenormals;
    const auto scenario = static_cast<Scenario>(state.range(0));
    const bool stereo = state.range(1) != 0;
    const bool external = state.range(2) != 0;
    auto cascade = cascadeFor(scenario);

    const std::vector<float> left = programme(110.0, 1000.0, 5300.0);
    const std::vector<float> right = programme(82.0, 700.0, 4100.0);
    const std::vector<float> key = programme(55.0, 2000.0, 8000.0);
    size_t position = 0;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t n = position; n < position + kBlock; ++n)
        {
            float l = left[n];
            float r = right[n];
            if (stereo && external)
                cascade->processStereoSample(l, r, key[n], key[n]);
            else if (stereo)
                cascade->processStereoSample(l, r);
            else if (external)
                l = cascade->processSample(0, l, key[n]);
            else
                l = cascade->processSample(0, l);
            sum += l + r;
        }
        benchmark::DoNotOptimize(sum);
        position = (position + kBlock) % left.size();
    }
    countPerSample(state);
    // Seconds of 48 kHz audio processed per second.
    state.counters["x_realtime"] =
        benchmark::Counter(kBlock / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

/** The default bookends in stereo while a threshold ramp rebuilds them every sample, as the
    processor does for 20 ms after a bookend parameter moves: the cost of the stage cache. */
void BM_CascadeSampleRampingBookends(benchmark::State& state)
{
    const ScopedFlushDenormals flushDenormals;
    auto cascade = cascadeFor(defaultBookends);
    const vantor::Stage start = cascade->start;
    vantor::Stage end = cascade->end;
    const std::vector<float> left = programme(110.0, 1000.0, 5300.0);
    const std::vector<float> right = programme(82.0, 700.0, 4100.0);
    size_t position = 0;
    long count = 0;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t n = position; n < position + kBlock; ++n)
        {
            end.threshold = -22.0f + 0.001f * static_cast<float>(++count % 1000);
            cascade->setBookends(start, end, false);
            float l = left[n];
            float r = right[n];
            cascade->processStereoSample(l, r);
            sum += l + r;
        }
        benchmark::DoNotOptimize(sum);
        position = (position + kBlock) % left.size();
    }
    countPerSample(state);
    state.counters["x_realtime"] =
        benchmark::Counter(kBlock / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

/** High quality: the cascade at twice 48 kHz with the saturators' antialiasing, stereo with an
    external detector. Reported per cascade sample; a host sample costs two. Argument: scenario. */
void BM_CascadeSampleAntialiased96k(benchmark::State& state)
{
    const ScopedFlushDenormals flushDenormals;
    auto cascade = cascadeFor(static_cast<Scenario>(state.range(0)), 2.0 * kRate);
    cascade->setAntialiasing(1);
    const std::vector<float> left = programme(110.0, 1000.0, 5300.0);
    const std::vector<float> right = programme(82.0, 700.0, 4100.0);
    const std::vector<float> key = programme(55.0, 2000.0, 8000.0);
    size_t position = 0;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t n = position; n < position + kBlock; ++n)
        {
            float l = left[n];
            float r = right[n];
            cascade->processStereoSample(l, r, key[n], key[n]);
            sum += l + r;
        }
        benchmark::DoNotOptimize(sum);
        position = (position + kBlock) % left.size();
    }
    countPerSample(state);
}

/** Stereo frames in chunks (processStereoChunk), as the processor drives a settled cascade.
    Argument: scenario. */
void BM_CascadeStereoChunks(benchmark::State& state)
{
    const ScopedFlushDenormals flushDenormals;
    auto cascade = cascadeFor(static_cast<Scenario>(state.range(0)));
    const std::vector<float> left = programme(110.0, 1000.0, 5300.0);
    const std::vector<float> right = programme(82.0, 700.0, 4100.0);
    std::vector<float> l(kBlock), r(kBlock);
    size_t position = 0;
    for (auto _ : state)
    {
        std::copy(left.begin() + static_cast<long>(position),
                  left.begin() + static_cast<long>(position + kBlock), l.begin());
        std::copy(right.begin() + static_cast<long>(position),
                  right.begin() + static_cast<long>(position + kBlock), r.begin());
        for (int n = 0; n < kBlock; n += vantor::Cascade::kChunkFrames)
            cascade->processStereoChunk(l.data() + n, r.data() + n,
                                        std::min(vantor::Cascade::kChunkFrames, kBlock - n));
        benchmark::DoNotOptimize(l.data());
        position = (position + kBlock) % left.size();
    }
    countPerSample(state);
}

BENCHMARK(BM_CascadeSampleRampingBookends);
BENCHMARK(BM_CascadeStereoChunks)->ArgName("scenario")->DenseRange(defaultBookends, sixPure);
BENCHMARK(BM_CascadeSampleAntialiased96k)->ArgName("scenario")->DenseRange(defaultBookends, sixThreeBand);

BENCHMARK(BM_CascadeSample)
    ->ArgNames({"scenario", "stereo", "external"})
    ->ArgsProduct({{defaultBookends, sixPure, sixThreeBand}, {0, 1}, {0, 1}});
} // namespace
