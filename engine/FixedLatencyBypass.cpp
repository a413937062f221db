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
    const int span = static_cast<int>(std::ceil(static_cast<double>(longest.totalAheadSamples) + oversamplerLatency));
    capacity = std::max(span, 0) + 8;
    for (auto& ring : buffer)
        ring.assign(static_cast<size_t>(capacity + 1), 0.0f);
    writeIndex = {};
    setDelay(delay);
}

void FixedLatencyBypass::setDelay(int samples) { delay = std::clamp(samples, 0, capacity); }
} // namespace vantor
