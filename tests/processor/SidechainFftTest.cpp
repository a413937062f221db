#include "SidechainFft.h"
#include "AllocationCounter.h"
#include "PluginProcessor.h"
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
using vantor::SidechainFft;
using Spectrum = SidechainFft::Spectrum;

/** A full-scale sine whose frequency is the centre of FFT bin `bin`. */
std::vector<float> binCentreSine(int bin, int length)
{
    std::vector<float> signal(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        signal[static_cast<size_t>(i)] = static_cast<float>(
            std::sin(2.0 * juce::MathConstants<double>::pi * bin * i / SidechainFft::kFftSize));
    return signal;
}

/** Pushes the samples as the audio thread would and lets the worker take them every hop, all at
    the same clock time. */
void feed(SidechainFft& fft, const std::vector<float>& samples, juce::uint32 nowMs)
{
    for (size_t i = 0; i < samples.size(); ++i)
    {
        fft.push(samples[i]);
        if ((i + 1) % SidechainFft::kHopSize == 0)
            fft.processPending(nowMs);
    }
    fft.processPending(nowMs);
}

Spectrum read(const SidechainFft& fft)
{
    Spectrum spectrum{};
    EXPECT_TRUE(fft.readSpectrum(spectrum));
    return spectrum;
}

int loudestBin(const Spectrum& spectrum)
{
    return static_cast<int>(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin());
}

constexpr int framesToSettle = 60;
constexpr int settleLength = SidechainFft::kFftSize + framesToSettle * SidechainFft::kHopSize;

TEST(SidechainFft, FullScaleSineAtABinCentreSettlesNearMinus6DbAndSilenceAtTheFloor)
{
    // Hann window gain 0.5 with the 2 / 2048 scaling: 20 log10(1023.5 / 2048) = -6.025 dB.
    const double expectedDb = 20.0 * std::log10(1023.5 / 2048.0);
    for (const int bin : {3, 100, 511, 1000})
    {
        SCOPED_TRACE("bin " + std::to_string(bin));
        SidechainFft fft;
        fft.reset(48000.0);
        fft.beginProcessing(0);

        feed(fft, binCentreSine(bin, settleLength), 0);
        auto spectrum = read(fft);
        EXPECT_NEAR(spectrum[static_cast<size_t>(bin)], expectedDb, 0.01);
        EXPECT_EQ(loudestBin(spectrum), bin);
        for (int k = 0; k < SidechainFft::kNumBins; ++k)
        {
            if (std::abs(k - bin) >= 8)
            {
                ASSERT_LT(spectrum[static_cast<size_t>(k)], -60.0f) << "bin " << k;
            }
        }

        feed(fft, std::vector<float>(settleLength, 0.0f), 0);
        spectrum = read(fft);
        for (const float level : spectrum)
            ASSERT_NEAR(level, SidechainFft::kFloorDb, 0.01);
    }
}

TEST(SidechainFft, FramesStartWithAFullWindowThenFollowEveryHop)
{
    struct FrameCase
    {
        int samples;
        juce::uint32 frames;
    };
    const FrameCase cases[] = {{1, 0},    {2047, 0}, {2048, 1},           {3071, 1},
                               {3072, 2}, {4096, 3}, {2048 + 1024 * 7, 8}};
    for (const auto& c : cases)
    {
        SidechainFft fft;
        fft.reset(44100.0);
        fft.beginProcessing(0);
        // An odd chunk size, so frames do not line up with the worker's passes.
        const auto signal = binCentreSine(40, c.samples);
        for (size_t i = 0; i < signal.size(); ++i)
        {
            fft.push(signal[i]);
            if (i % 777 == 0)
                fft.processPending(0);
        }
        fft.processPending(0);

        EXPECT_EQ(fft.framesComputed(), c.frames) << c.samples << " samples";
        EXPECT_EQ(fft.isSpectrumAvailable(), c.frames > 0) << c.samples << " samples";
    }
}

TEST(SidechainFft, OverrunKeepsOnlyTheNewestSamplesWithoutAllocating)
{
    SidechainFft fft;
    fft.reset(48000.0);
    fft.beginProcessing(0);

    // A stalled worker: a loud sine, then exactly a FIFO's worth of silence.
    const int dropped = 1808;
    auto signal = binCentreSine(100, dropped);
    signal.resize(static_cast<size_t>(dropped + SidechainFft::kFifoSize), 0.0f);
    {
        vantor::test::ScopedAllocationCount allocations;
        for (const float sample : signal)
            fft.push(sample);
        EXPECT_EQ(allocations.count(), 0u);
    }
    EXPECT_EQ(fft.unreadSamples(), static_cast<juce::uint32>(SidechainFft::kFifoSize));

    fft.processPending(0);
    EXPECT_EQ(fft.unreadSamples(), 0u);
    EXPECT_EQ(fft.framesComputed(),
              1u + (SidechainFft::kFifoSize - SidechainFft::kFftSize) / SidechainFft::kHopSize);
    // Had any of the sine survived, bin 100 would stand out.
    for (const float level : read(fft))
        ASSERT_EQ(level, SidechainFft::kFloorDb);
}

TEST(SidechainFft, FifoUnderAConcurrentProducerDeliversInOrderAndDropsOnlyOldSamples)
{
    // The consumer is a plain loop without pauses; the producer outruns it now and then, so both
    // the normal path and the overrun path race. Sample values are their indices (exact in float).
    constexpr int total = 1 << 21;
    SidechainFft::SampleFifo fifo;
    std::vector<float> batch(SidechainFft::kFifoSize);

    std::atomic<bool> producerDone{false};
    std::thread producer(
        [&fifo, &producerDone]
        {
            for (int i = 0; i < total; ++i)
                fifo.push(static_cast<float>(i));
            producerDone = true;
        });

    // Failures end the loop rather than the test, so the producer is always joined.
    float last = -1.0f;
    juce::String failure;
    const auto popAndCheck = [&]
    {
        const int count = fifo.pop(batch.data());
        if (count > SidechainFft::kFifoSize)
            failure << "popped " << count;
        for (int i = 0; i < count && failure.isEmpty(); ++i)
        {
            // Within a batch consecutive; between batches only forward (drops skip ahead).
            const float value = batch[static_cast<size_t>(i)];
            if (value <= last || (i > 0 && value != last + 1.0f))
                failure << "got " << value << " after " << last;
            last = value;
        }
    };
    while (failure.isEmpty() && !producerDone)
        popAndCheck();
    producer.join();
    popAndCheck();

    EXPECT_TRUE(failure.isEmpty()) << failure;
    EXPECT_EQ(last, static_cast<float>(total - 1));
    EXPECT_EQ(fifo.unread(), 0u);
}

TEST(SidechainFft, DecayStartsFiftyMsAfterTheLastSampleInSixteenMsSteps)
{
    // The second start lies just before the millisecond counter wraps.
    for (const juce::uint32 start : {1000u, std::numeric_limits<juce::uint32>::max() - 40u})
    {
        SCOPED_TRACE("start " + std::to_string(start));
        SidechainFft fft;
        fft.reset(48000.0);
        fft.beginProcessing(start);
        feed(fft, binCentreSine(200, settleLength), start);
        auto expected = read(fft);

        struct Tick
        {
            juce::uint32 afterMs;
            bool decays;
        };
        const Tick ticks[] = {{10, false}, {49, false}, {50, true},  {60, false},
                              {65, false}, {66, true},  {100, true}, {101, false}};
        for (const auto& tick : ticks)
        {
            fft.processPending(start + tick.afterMs);
            if (tick.decays)
                for (auto& level : expected)
                    level += (SidechainFft::kFloorDb - level) * SidechainFft::kDecayStep;
            const auto spectrum = read(fft);
            for (size_t k = 0; k < spectrum.size(); ++k)
                ASSERT_EQ(spectrum[k], expected[k]) << "at +" << tick.afterMs << " ms, bin " << k;
        }

        // New samples postpone the decay: 50 ms after them, not after the last decay step.
        feed(fft, std::vector<float>(10, 0.0f), start + 110);
        fft.processPending(start + 159);
        EXPECT_EQ(read(fft), expected);
        fft.processPending(start + 160);
        EXPECT_LT(read(fft)[200], expected[200]);
    }
}

TEST(SidechainFft, NonFiniteSamplesDoNotPoisonTheSpectrum)
{
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        SidechainFft fft;
        fft.reset(48000.0);
        fft.beginProcessing(0);
        auto signal = binCentreSine(50, settleLength);
        signal[3000] = bad;
        feed(fft, signal, 0);

        const auto spectrum = read(fft);
        for (const float level : spectrum)
            ASSERT_TRUE(std::isfinite(level)) << bad;
        // Once the bad sample has left the window the sine comes back.
        EXPECT_EQ(loudestBin(spectrum), 50) << bad;
        EXPECT_NEAR(spectrum[50], -6.0f, 0.1f) << bad;
    }
}

TEST(SidechainFft, ResetForgetsTheSpectrumAndTakesTheNewRate)
{
    SidechainFft fft;
    EXPECT_EQ(fft.spectrumSampleRate(), 0.0f);
    fft.reset(48000.0);
    fft.beginProcessing(0);
    feed(fft, binCentreSine(100, settleLength), 0);
    fft.push(1.0f); // left unread

    fft.reset(96000.0);
    EXPECT_EQ(fft.spectrumSampleRate(), 96000.0f);
    EXPECT_FALSE(fft.isSpectrumAvailable());
    Spectrum untouched{};
    untouched.fill(1.0f);
    EXPECT_FALSE(fft.readSpectrum(untouched));
    EXPECT_EQ(untouched[0], 1.0f);
    EXPECT_EQ(fft.framesComputed(), 0u);
    EXPECT_EQ(fft.unreadSamples(), 0u);

    // One frame of silence: exactly the floor only if the smoothing restarted from it.
    fft.beginProcessing(0);
    feed(fft, std::vector<float>(SidechainFft::kFftSize, 0.0f), 0);
    EXPECT_EQ(fft.framesComputed(), 1u);
    for (const float level : read(fft))
        ASSERT_EQ(level, SidechainFft::kFloorDb);
}

TEST(SidechainFft, ReadersNeverSeeATornPublication)
{
    // Every publication fills all bins with one value; a torn copy would mix two of them. Enough
    // publications that readers are now and then overtaken twice during one copy.
    constexpr int publications = 200000;
    SidechainFft::PublishedSpectrum published;
    Spectrum copy{};
    EXPECT_FALSE(published.read(copy));

    std::atomic<bool> writerDone{false};
    std::thread writer(
        [&published, &writerDone]
        {
            Spectrum values{};
            for (int v = 1; v <= publications; ++v)
            {
                values.fill(static_cast<float>(v));
                published.publish(values);
            }
            writerDone = true;
        });

    // Failures end the loop rather than the test, so the writer is always joined.
    float last = 0.0f;
    juce::String failure;
    const auto readAndCheck = [&]
    {
        if (!published.read(copy))
            return;
        if (!std::all_of(copy.begin(), copy.end(), [&copy](float value) { return value == copy[0]; }))
            failure << "torn copy after " << last;
        else if (copy[0] < last)
            failure << "went back from " << last << " to " << copy[0];
        last = copy[0];
    };
    while (failure.isEmpty() && !writerDone)
        readAndCheck();
    writer.join();
    readAndCheck();

    EXPECT_TRUE(failure.isEmpty()) << failure;
    EXPECT_EQ(last, static_cast<float>(publications));
}

TEST(SidechainFft, WorkerThreadPublishesPushedSamplesAndStops)
{
    SidechainFft fft;
    fft.restart(48000.0);
    fft.restart(48000.0); // a second prepareToPlay while running
    EXPECT_TRUE(fft.isWorkerRunning());
    fft.addViewer();

    for (const float sample : binCentreSine(100, 2 * SidechainFft::kFftSize))
        fft.push(sample);

    // Generous: the worker polls every 2 ms; this only bounds a hang.
    Spectrum spectrum{};
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (fft.framesComputed() < 3 && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep(1);

    fft.stop();
    EXPECT_FALSE(fft.isWorkerRunning());
    EXPECT_EQ(fft.framesComputed(), 3u);
    ASSERT_TRUE(fft.readSpectrum(spectrum));
    EXPECT_EQ(loudestBin(spectrum), 100);
    EXPECT_EQ(fft.spectrumSampleRate(), 48000.0f);
}
TEST(SidechainFft, TheWorkerSleepsWhileNoEditorShowsTheSpectrum)
{
    SidechainFft fft;
    fft.restart(48000.0);
    for (const float sample : binCentreSine(100, 2 * SidechainFft::kFftSize))
        fft.push(sample);
    juce::Thread::sleep(50);
    EXPECT_EQ(fft.framesComputed(), 0u);
    EXPECT_GT(fft.unreadSamples(), 0u) << "nobody took the samples";

    fft.addViewer();
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (fft.framesComputed() < 3 && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep(1);
    EXPECT_EQ(fft.framesComputed(), 3u) << "an opened editor wakes the worker";
    fft.removeViewer();
    fft.stop();
}

TEST(SidechainFft, TheProcessorFeedsTheSpectrumOnlyWhileAnEditorIsOpen)
{
    VantorProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    auto& fft = processor.sidechainFft;
    const auto signal = binCentreSine(100, 4 * SidechainFft::kFftSize);
    vantor::test::processInBlocks(processor, signal, 512);
    EXPECT_EQ(fft.unreadSamples(), 0u);
    EXPECT_EQ(fft.framesComputed(), 0u);

    fft.addViewer();
    vantor::test::processInBlocks(processor, signal, 512);
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (fft.framesComputed() == 0 && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep(1);
    EXPECT_GT(fft.framesComputed(), 0u);
    fft.removeViewer();
}
} // namespace
