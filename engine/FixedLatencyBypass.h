#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace vantor
{
/** Two-channel integer delay that keeps the dry signal in time with the
    processed one while the plug-in is bypassed or crossfading. */
class FixedLatencyBypass
{
public:
    std::array<std::vector<float>, 2> buffer;
    std::array<int, 2> writeIndex{};
    int capacity = 0;
    /** Current delay in samples, kept within 0..capacity. */
    int delay = 0;

    /** Sizes both rings for the longest latency a cascade can have at sampleRate (six
        stages 5 ms ahead) plus oversamplerLatency and 8 samples, and clears them.
        Allocates; call only from prepare paths. */
    void prepare(double sampleRate, double oversamplerLatency);

    /** Sets the delay, clamped to 0..capacity. */
    void setDelay(int samples);

    /** Delays one sample of channel (0 or 1). */
    float process(int channel, float x)
    {
        auto& ring = buffer[static_cast<std::size_t>(channel)];
        auto& index = writeIndex[static_cast<std::size_t>(channel)];
        const int size = static_cast<int>(ring.size());
        if (size == 0)
            return x;

        ring[static_cast<std::size_t>(index)] = x;
        int readIndex = index - delay;
        if (readIndex < 0)
            readIndex += size;
        const float out = ring[static_cast<std::size_t>(readIndex)];
        if (++index >= size)
            index = 0;
        return out;
    }

    /** Delays a block of channel in place; the same result as process() on each sample,
        moved in runs that never wrap the ring. */
    void processBlock(int channel, float* samples, int numSamples);
};
} // namespace vantor
