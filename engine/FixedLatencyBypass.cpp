#include "FixedLatencyBypass.h"

#include <algorithm>
#include <cmath>

namespace vantor
{
void FixedLatencyBypass::prepare(double sampleRate, double oversamplerLatency)
{
    const int span = static_cast<int>(std::ceil(sampleRate * 0.011 + oversamplerLatency));
    capacity = std::max(span, -8) + 8;
    for (auto& ring : buffer)
        ring.assign(static_cast<size_t>(capacity + 1), 0.0f);
    writeIndex = {};
    setDelay(delay);
}

void FixedLatencyBypass::setDelay(int samples) { delay = std::clamp(samples, 0, capacity); }
} // namespace vantor
