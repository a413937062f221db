#include "SidechainFft.h"

#include <algorithm>
#include <cmath>

namespace vantor
{
//==============================================================================
SidechainFft::SampleFifo::SampleFifo() : slots(std::make_unique<std::atomic<float>[]>(kFifoSize))
{
    reset();
}

void SidechainFft::SampleFifo::push(float sample) noexcept
{
    const auto write = writeCounter.load(std::memory_order_relaxed);
    auto read = readCounter.load(std::memory_order_acquire);

    // Drop the oldest sample before refilling its slot, never after: the consumer must not be
    // able to take the new sample for the old one. A failed exchange reloads read; stop once
    // the consumer itself has made room.
    while (write - read >= static_cast<std::uint32_t>(kFifoSize))
    {
        const auto keepFrom = write - static_cast<std::uint32_t>(kFifoSize) + 1;
        if (readCounter.compare_exchange_weak(read, keepFrom, std::memory_order_acq_rel,
                                              std::memory_order_acquire))
            break;
    }

    slots[write & kMask].store(sample, std::memory_order_relaxed);
    writeCounter.store(write + 1, std::memory_order_release);
}

int SidechainFft::SampleFifo::pop(float* destination) noexcept
{
    for (;;)
    {
        auto read = readCounter.load(std::memory_order_acquire);
        const auto write = writeCounter.load(std::memory_order_acquire);
        const auto count = write - read;

        // The producer dropped samples between the two loads; start again from its read counter.
        if (count > static_cast<std::uint32_t>(kFifoSize))
            continue;

        for (std::uint32_t i = 0; i < count; ++i)
            destination[i] = slots[(read + i) & kMask].load(std::memory_order_relaxed);

        // Succeeds only if the producer did not drop (and so possibly refill) any of these slots.
        if (readCounter.compare_exchange_strong(read, write, std::memory_order_acq_rel,
                                                std::memory_order_acquire))
            return static_cast<int>(count);
    }
}

juce::uint32 SidechainFft::SampleFifo::unread() const noexcept
{
    return writeCounter.load(std::memory_order_acquire) - readCounter.load(std::memory_order_acquire);
}

void SidechainFft::SampleFifo::reset() noexcept
{
    for (int i = 0; i < kFifoSize; ++i)
        slots[static_cast<size_t>(i)].store(0.0f, std::memory_order_relaxed);
    writeCounter.store(0, std::memory_order_release);
    readCounter.store(0, std::memory_order_release);
}

//==============================================================================
SidechainFft::PublishedSpectrum::PublishedSpectrum()
{
    for (auto& buffer : buffers)
        for (auto& value : buffer)
            value.store(kFloorDb, std::memory_order_relaxed);
}

void SidechainFft::PublishedSpectrum::publish(const Spectrum& values) noexcept
{
    const auto old = sequence.load(std::memory_order_relaxed);
    sequence.store(old + 1, std::memory_order_relaxed);
    // Keeps the buffer writes after the odd sequence for a reader that sees any of them.
    std::atomic_thread_fence(std::memory_order_release);

    auto& target = buffers[(old & 2u) == 0 ? 1 : 0];
    for (size_t i = 0; i < values.size(); ++i)
        target[i].store(values[i], std::memory_order_relaxed);

    sequence.store(old + 2, std::memory_order_release);
    available.store(true, std::memory_order_release);
}

bool SidechainFft::PublishedSpectrum::read(Spectrum& destination) const noexcept
{
    if (!isAvailable())
        return false;

    for (;;)
    {
        const auto before = sequence.load(std::memory_order_acquire);
        if ((before & 1u) != 0)
            continue;

        const auto& source = buffers[(before / 2) % 2];
        for (size_t i = 0; i < destination.size(); ++i)
            destination[i] = source[i].load(std::memory_order_relaxed);

        // Keeps the copy before the second sequence read.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence.load(std::memory_order_relaxed) == before)
            return true;
    }
}

//==============================================================================
SidechainFft::Worker::Worker(SidechainFft* ownerToUse)
    : juce::Thread("Vantor Sidechain FFT"), owner(ownerToUse)
{
}

void SidechainFft::Worker::run()
{
    owner->beginProcessing(juce::Time::getMillisecondCounter());
    while (!threadShouldExit())
    {
        if (!owner->hasViewers())
        {
            // Sleeps until an editor opens (addViewer) or the worker is stopped.
            wait(-1);
            owner->beginProcessing(juce::Time::getMillisecondCounter());
            continue;
        }
        owner->processPending(juce::Time::getMillisecondCounter());
        // Only a stop request signals this event; otherwise it paces the loop.
        wait(kWorkerWaitMs);
    }
}

//==============================================================================
SidechainFft::SidechainFft()
    : window(kFftSize), history(kFftSize, 0.0f), workBuffer(2 * kFftSize, 0.0f), popped(kFifoSize, 0.0f)
{
    // Symmetric Hann, w[i] = 0.5 - 0.5 cos(2 pi i / 2047), unnormalised: a full-scale sine at a
    // bin centre then reads about -6 dB.
    juce::dsp::WindowingFunction<float>::fillWindowingTables(
        window.data(), window.size(), juce::dsp::WindowingFunction<float>::hann, false);
    smoothed.fill(kFloorDb);
}

SidechainFft::~SidechainFft()
{
    stop();
}

void SidechainFft::restart(double sampleRate)
{
    reset(sampleRate);
    worker.startThread(juce::Thread::Priority::low);
}

void SidechainFft::addViewer()
{
    viewers.fetch_add(1, std::memory_order_relaxed);
    worker.notify();
}

void SidechainFft::removeViewer()
{
    viewers.fetch_sub(1, std::memory_order_relaxed);
}

void SidechainFft::stop()
{
    worker.stopThread(kStopTimeoutMs);
}

void SidechainFft::reset(double sampleRate)
{
    stop();
    sampleRateHz.store(static_cast<float>(sampleRate), std::memory_order_release);
    fifo.reset();
    std::fill(history.begin(), history.end(), 0.0f);
    samplesWritten = 0;
    hopCounter = 0;
    smoothed.fill(kFloorDb);
    published.markUnavailable();
    frameCount.store(0, std::memory_order_relaxed);
}

void SidechainFft::beginProcessing(juce::uint32 nowMs)
{
    lastDataMs = nowMs;
    lastDecayMs = nowMs;
}

void SidechainFft::processPending(juce::uint32 nowMs)
{
    const int count = fifo.pop(popped.data());
    for (int i = 0; i < count; ++i)
        addToHistory(popped[static_cast<size_t>(i)]);

    if (count > 0)
    {
        lastDataMs = nowMs;
        return;
    }

    // Unsigned differences stay right across the millisecond counter's wrap.
    if (nowMs - lastDataMs >= kDecayDelayMs && nowMs - lastDecayMs >= kDecayIntervalMs)
    {
        decay();
        published.publish(smoothed);
        lastDecayMs = nowMs;
    }
}

void SidechainFft::addToHistory(float sample)
{
    history[static_cast<size_t>(samplesWritten % kFftSize)] = sample;
    ++samplesWritten;
    ++hopCounter;

    if (samplesWritten >= static_cast<std::uint64_t>(kFftSize) && hopCounter >= kHopSize)
    {
        hopCounter = 0;
        computeFrame();
    }
}

void SidechainFft::computeFrame()
{
    // The next write position holds the oldest of the newest kFftSize samples.
    const auto oldest = static_cast<size_t>(samplesWritten % kFftSize);
    for (size_t i = 0; i < static_cast<size_t>(kFftSize); ++i)
        workBuffer[i] = history[(oldest + i) % kFftSize] * window[i];
    std::fill(workBuffer.begin() + kFftSize, workBuffer.end(), 0.0f);

    fft.performFrequencyOnlyForwardTransform(workBuffer.data());

    for (size_t k = 0; k < smoothed.size(); ++k)
    {
        const float amplitude = 2.0f * workBuffer[k] / static_cast<float>(kFftSize);
        // Written so that NaN (from a non-finite input sample) also lands on the floor.
        const float level = amplitude > 0.0f ? 20.0f * std::log10(amplitude) : kFloorDb;
        smoothed[k] += (juce::jlimit(kFloorDb, kCeilingDb, level) - smoothed[k]) * kFrameSmoothing;
    }

    published.publish(smoothed);
    frameCount.fetch_add(1, std::memory_order_relaxed);
}

void SidechainFft::decay()
{
    for (auto& level : smoothed)
        level += (kFloorDb - level) * kDecayStep;
}
} // namespace vantor
