#include "FixedLatencyBypass.h"

#include "LookPlan.h"

#include <algorithm>
#include <cmath>

namespace vantor
{
void FixedLatencyBypass::prepare(double sampleRate, double oversamplerLatency)
{
    // The longest latency the processor can report: every stage 5 ms ahead, plus the oversampler.
    const LookPlan longest = makeLookPlan(-5.0f, -5.0f, LookPlan::kMaxStages, sampleRate);
    const int span =
        static_cast<int>(std::ceil(static_cast<double>(longest.totalAheadSamples) + oversamplerLatency));
    capacity = std::max(span, 0) + 8;
    for (auto& ring : buffer)
        ring.assign(static_cast<size_t>(capacity + 1), 0.0f);
    writeIndex = {};
    setDelay(delay);
}

void FixedLatencyBypass::processBlock(int channel, float* samples, int numSamples)
{
    auto& ring = buffer[static_cast<std::size_t>(channel)];
    auto& index = writeIndex[static_cast<std::size_t>(channel)];
    const int size = static_cast<int>(ring.size());
    if (size == 0)
        return;

    // A run writes its input into the ring, then reads its output from delay samples back.
    // At most size - delay samples a run, so a run never overwrites a sample it still reads.
    const int longestRun = std::max(1, size - delay);
    for (int done = 0; done < numSamples;)
    {
        const int run = std::min({numSamples - done, size - index, longestRun});
        float* io = samples + done;
        std::copy(io, io + run, ring.data() + index);
        int readIndex = index - delay;
        if (readIndex < 0)
            readIndex += size;
        const int firstPart = std::min(run, size - readIndex);
        std::copy(ring.data() + readIndex, ring.data() + readIndex + firstPart, io);
        std::copy(ring.data(), ring.data() + (run - firstPart), io + firstPart);
        index += run;
        if (index >= size)
            index = 0;
        done += run;
    }
}

void FixedLatencyBypass::setDelay(int samples)
{
    delay = std::clamp(samples, 0, capacity);
}
} // namespace vantor
