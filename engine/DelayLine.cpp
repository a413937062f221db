/*
 * Sizes and clears the ring buffer and derives the glide step; preparing ends in a reset.
 */
#include "DelayLine.h"

#include <algorithm>
#include <cmath>

namespace vantor
{
void DelayLine::prepare(double sampleRate)
{
    const int span = static_cast<int>(std::ceil(0.011 * std::max(sampleRate, 0.0)));
    buffer.assign(static_cast<size_t>(span + 12), 0.0f);
    // At 44.1 kHz span is 486, giving 498 slots and maxDelay 494, so interpolation's extra read
    // 495 back never wraps onto newer samples.
    maxDelay = span + 8;
    smoothStep = sampleRate > 0.0 ? static_cast<float>(1.0 - std::exp(-1.0 / (0.005 * sampleRate))) : 1.0f;
    reset();
}

void DelayLine::reset()
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
    currentDelay = targetDelay;
}
} // namespace vantor
