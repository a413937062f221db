#pragma once

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantor
{
/** The spectrum of the sidechain source, for the editor's sidechain panel.

    The audio thread pushes one mono sample per host sample into a lock-free FIFO. A low-priority
    worker thread, "Vantor Sidechain FFT", takes the samples, computes a Hann-windowed 2048-point
    spectrum every 1024 new samples, smooths it into 1024 dB levels and publishes them through a
    two-buffer sequence lock, which the message thread reads without locking. When no samples
    arrive for 50 ms the published levels decay towards the floor.

    Bin k of the spectrum covers k x spectrumSampleRate() / 2048 Hz.

    Threads: push() on the audio thread; readSpectrum(), isSpectrumAvailable() and
    spectrumSampleRate() on any thread; everything else on the thread that owns the object, never
    while the audio thread is pushing. The audio thread and the worker share only the FIFO. */
class SidechainFft
{
public:
    static constexpr int kFftOrder = 11;
    static constexpr int kFftSize = 1 << kFftOrder;
    static constexpr int kNumBins = kFftSize / 2;
    /** New samples between two spectrum frames. */
    static constexpr int kHopSize = 1024;
    /** Unread samples the FIFO keeps at most; a power of two, so positions survive counter wrap. */
    static constexpr int kFifoSize = 8192;
    static constexpr float kFloorDb = -144.0f;
    static constexpr float kCeilingDb = 6.0f;
    /** Weight of a new frame in the smoothed level. */
    static constexpr float kFrameSmoothing = 0.35f;
    /** Fraction of the distance to the floor covered by one decay step. */
    static constexpr float kDecayStep = 0.15f;
    static constexpr juce::uint32 kDecayDelayMs = 50;
    static constexpr juce::uint32 kDecayIntervalMs = 16;
    static constexpr int kWorkerWaitMs = 2;
    static constexpr int kStopTimeoutMs = 1000;

    using Spectrum = std::array<float, kNumBins>;

    /** Single-producer, single-consumer FIFO of mono samples that keeps the newest kFifoSize
        when the consumer falls behind. Both counters run freely; the producer owns the write
        counter, the consumer owns the read counter except that the producer moves it forward to
        drop the oldest samples on overrun. The counters are compared as unsigned 32-bit values. */
    class SampleFifo
    {
    public:
        SampleFifo();

        /** Producer. Appends one sample; when the FIFO is full, first drops the oldest sample.
            Never allocates, locks or blocks. */
        void push(float sample) noexcept;

        /** Consumer. Moves every unread sample, oldest first, into destination, which must have
            room for kFifoSize samples, and returns how many it moved. Samples the producer
            dropped during the copy are never returned. */
        int pop(float* destination) noexcept;

        /** Samples pushed and not yet popped or dropped (exact only while neither side runs). */
        juce::uint32 unread() const noexcept;

        /** Empties the FIFO and zeroes both counters. Neither side may be running. */
        void reset() noexcept;

    private:
        static constexpr std::uint32_t kMask = kFifoSize - 1;

        // Slots are atomics (accessed relaxed) because after an overrun drop the consumer may
        // still be copying a slot the producer is refilling; the consumer then discards the copy.
        std::unique_ptr<std::atomic<float>[]> slots;
        std::atomic<std::uint32_t> writeCounter{0};
        std::atomic<std::uint32_t> readCounter{0};
    };

    /** The published spectrum: two buffers and a sequence counter (a sequence lock). One writer
        never blocks; readers on any thread copy a consistent spectrum, retrying when a
        publication overtook their copy. */
    class PublishedSpectrum
    {
    public:
        PublishedSpectrum();

        /** Writer. Copies values into the buffer readers are not using, then switches readers to
            it and marks the spectrum available. */
        void publish(const Spectrum& values) noexcept;

        /** Reader. Copies the latest publication into destination; false (destination
            untouched) when nothing has been published since construction or markUnavailable(). */
        bool read(Spectrum& destination) const noexcept;

        bool isAvailable() const noexcept { return available.load(std::memory_order_acquire); }

        /** Hides the spectrum until the next publication. The buffers stay as they are, so a
            reader that is copying at this moment still gets a consistent, if stale, spectrum. */
        void markUnavailable() noexcept { available.store(false, std::memory_order_release); }

    private:
        // Atomics (accessed relaxed) so that a reader overtaken by two publications reads a
        // buffer that is being rewritten without a data race; the sequence check rejects it.
        std::array<std::array<std::atomic<float>, kNumBins>, 2> buffers;
        // Odd while a publication is being written; readers use buffer (sequence / 2) mod 2.
        std::atomic<std::uint32_t> sequence{0};
        std::atomic<bool> available{false};
    };

    SidechainFft();
    ~SidechainFft();

    /** Stops the worker, resets everything for a new host rate (Hz) and starts the worker again
        at low priority. Called from the processor's prepareToPlay. */
    void restart(double sampleRate);

    /** Stops the worker, waiting up to kStopTimeoutMs. Safe to call when it is not running. */
    void stop();

    /** The spectrum is only worth computing while someone shows it: the editor counts
        itself in while it exists. The worker sleeps while the count is 0, and the audio
        thread feeds the FIFO only while hasViewers() (a lock-free read). Message thread. */
    void addViewer();
    void removeViewer();
    bool hasViewers() const noexcept { return viewers.load(std::memory_order_relaxed) > 0; }

    /** Audio thread: feeds one sample of the sidechain source (the average of its channels). */
    void push(float sample) noexcept { fifo.push(sample); }

    /** Copies the latest published spectrum (dB, bins 0..1023); false when none is available
        since the last restart. Lock-free; any thread. */
    bool readSpectrum(Spectrum& destination) const noexcept { return published.read(destination); }

    bool isSpectrumAvailable() const noexcept { return published.isAvailable(); }

    /** The host rate (Hz) the spectrum belongs to; 0 before the first restart. */
    float spectrumSampleRate() const noexcept { return sampleRateHz.load(std::memory_order_acquire); }

    //==============================================================================
    // The worker's steps, public so that tests can drive them with their own clock instead of
    // the worker thread. Call them only while the worker is stopped.

    /** Stops the worker and resets everything as restart() does, without starting the worker. */
    void reset(double sampleRate);

    /** Starts a session of the worker loop at nowMs (millisecond counter): the decay waits for
        kDecayDelayMs from here until samples arrive. */
    void beginProcessing(juce::uint32 nowMs);

    /** One pass of the worker loop at nowMs: takes every pending sample, computing and
        publishing a frame every kHopSize samples once the window is full; without new samples,
        decays and publishes the spectrum at most every kDecayIntervalMs once kDecayDelayMs have
        passed since the last sample. Counter wrap-around is handled. */
    void processPending(juce::uint32 nowMs);

    /** Spectrum frames computed since the last reset. */
    juce::uint32 framesComputed() const noexcept { return frameCount.load(std::memory_order_relaxed); }

    /** Samples waiting in the FIFO (exact only while neither side runs). */
    juce::uint32 unreadSamples() const noexcept { return fifo.unread(); }

    bool isWorkerRunning() const { return worker.isThreadRunning(); }

private:
    class Worker : public juce::Thread
    {
    public:
        explicit Worker(SidechainFft* ownerToUse);
        void run() override;

    private:
        SidechainFft* owner;
    };

    void addToHistory(float sample);
    void computeFrame();
    void decay();

    SampleFifo fifo;
    PublishedSpectrum published;
    std::atomic<int> viewers{0};
    std::atomic<float> sampleRateHz{0.0f};
    std::atomic<juce::uint32> frameCount{0};

    // Worker-only state.
    juce::dsp::FFT fft{kFftOrder};
    std::vector<float> window;
    std::vector<float> history;
    std::uint64_t samplesWritten = 0;
    int hopCounter = 0;
    std::vector<float> workBuffer;
    std::vector<float> popped;
    Spectrum smoothed{};
    juce::uint32 lastDataMs = 0;
    juce::uint32 lastDecayMs = 0;

    Worker worker{this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SidechainFft)
};
} // namespace vantor
