#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vantor
{
/** Single-channel fractional delay whose delay time glides towards its target
    (5 ms time constant), so a moving delay does not click. */
class DelayLine
{
public:
    std::vector<float> buffer;
    /** The largest delay, in samples, an owner may request. */
    int maxDelay = 0;
    int writeIndex = 0;
    float currentDelay = 0.0f;
    float targetDelay = 0.0f;
    /** Fraction of the remaining distance currentDelay moves per sample. */
    float smoothStep = 1.0f;

    /** Sizes the line for rate: ceil(0.011 fs) + 12 samples of capacity, 5 ms glide.
        Allocates; call only from prepare paths. Clears the line. */
    void prepare(double sampleRate);

    /** Zeroes the buffer and jumps the delay to its target. */
    void reset();

    /** The delay (samples) to glide to; owners clamp it to 0..maxDelay. */
    void setTargetDelay(float samples) { targetDelay = samples; }

    /** Pushes x in and returns the sample currentDelay places back. */
    float process(float x)
    {
        const int size = static_cast<int>(buffer.size());
        if (size == 0)
            return x;

        buffer[static_cast<std::size_t>(writeIndex)] = x;
        if (currentDelay == 0.0f && targetDelay == 0.0f)
        {
            // No delay and none to glide to: the read below would return x itself.
            if (++writeIndex >= size)
                writeIndex = 0;
            return x;
        }
        currentDelay += (targetDelay - currentDelay) * smoothStep;

        const int whole = static_cast<int>(currentDelay);
        const float fraction = currentDelay - static_cast<float>(whole);
        const float a = sampleBack(whole, size);
        const float b = sampleBack(whole + 1, size);

        if (++writeIndex >= size)
            writeIndex = 0;
        return a + fraction * (b - a);
    }

    /** process over count samples in place: the same values as count calls. */
    void processInPlace(float* samples, int count)
    {
        const int size = static_cast<int>(buffer.size());
        if (size == 0 || count <= 0)
            return;
        if (!(currentDelay == 0.0f && targetDelay == 0.0f))
        {
            for (int t = 0; t < count; ++t)
                samples[t] = process(samples[t]);
            return;
        }
        // No delay and none to glide to: the samples stay, the line only records them.
        int index = writeIndex;
        for (int written = 0; written < count;)
        {
            const int part = std::min(count - written, size - index);
            std::copy(samples + written, samples + written + part, buffer.begin() + index);
            written += part;
            index += part;
            if (index >= size)
                index = 0;
        }
        writeIndex = index;
    }

private:
    float sampleBack(int places, int size) const
    {
        int index = writeIndex - places;
        while (index < 0)
            index += size;
        return buffer[static_cast<std::size_t>(index)];
    }
};
} // namespace vantor
